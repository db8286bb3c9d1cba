#pragma once
// The folder trails of the extraction's workers (platform/folder_trail.h). A job borrows
// the idle trail that goes furthest along the way to its entry and gives it back, so that
// the next entry in the same folder finds that folder open whichever worker writes it.
// An archive that takes its files from several folders in turn (a tile of each level by
// turns) would make one trail leave a folder and open another for every entry: when each
// idle trail would have to leave folders it holds, a new trail is made instead, while the
// shelf has few trails and their folders are few. What the idle trails hold together stays
// bounded, so that a tree of any depth or width keeps few handles open; every folder they
// hold is closed with the shelf.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/folder_trail.h"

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

    // A trail for writing the entry at `relative`, a cleaned path below the folder.
    Loan borrow(std::string_view relative);

private:
    void giveBack(std::unique_ptr<platform::FolderTrail> trail);
    std::size_t idleHeldFolders() const;

    const std::string folder_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<platform::FolderTrail>> idle_;  // the one given back last, last
    std::size_t lent_ = 0;
};
