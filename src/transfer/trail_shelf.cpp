#include "transfer/trail_shelf.h"

TrailShelf::Loan TrailShelf::borrow() {
    std::unique_ptr<platform::FolderTrail> trail;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            trail = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!trail) trail = std::make_unique<platform::FolderTrail>(folder_);
    return Loan(*this, std::move(trail));
}

void TrailShelf::giveBack(std::unique_ptr<platform::FolderTrail> trail) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(trail));
}
