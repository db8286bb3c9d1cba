#pragma once
// The folder trails of the extraction's workers (platform/folder_trail.h). A job borrows
// one for the entry it writes and gives it back, so that the next entry in the same folder
// finds that folder open whichever worker writes it. No more trails exist than jobs run at
// once, and every folder they hold is closed with the shelf.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/folder_trail.h"

class TrailShelf {
public:
    explicit TrailShelf(std::string folder) : folder_(std::move(folder)) {}

    // A trail lent to one job until the loan goes out of scope.
    class Loan {
    public:
        Loan(TrailShelf& shelf, std::unique_ptr<platform::FolderTrail> trail)
            : shelf_(shelf), trail_(std::move(trail)) {}
        ~Loan() { shelf_.giveBack(std::move(trail_)); }
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        platform::FolderTrail& trail() { return *trail_; }

    private:
        TrailShelf& shelf_;
        std::unique_ptr<platform::FolderTrail> trail_;
    };

    // The trail given back last (its folders are the likeliest to serve again), or a new one.
    Loan borrow();

private:
    void giveBack(std::unique_ptr<platform::FolderTrail> trail);

    const std::string folder_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<platform::FolderTrail>> idle_;
};
