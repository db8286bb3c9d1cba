#include "transfer/trail_shelf.h"

#include <algorithm>

#include "platform/fs/path_rules.h"

namespace {

// A trail for each of a few folders taken by turns, lent and idle together.
constexpr std::size_t mostTrails = 12;
// The folder handles that idle trails may hold together: a new trail is made only while
// its folders fit, and the trails given back longest ago are closed beyond it.
constexpr std::size_t mostIdleHeldFolders = 64;

std::size_t foldersOnTheWay(std::string_view relative) {
    return static_cast<std::size_t>(std::count(relative.begin(), relative.end(), platform::pathSeparator));
}

}  // namespace

TrailShelf::Loan TrailShelf::borrow(std::string_view relative) {
    std::unique_ptr<platform::FolderTrail> trail;
    {
        std::lock_guard lock(mutex_);
        // The idle trail that shares most folders with the entry's way; of equals, the
        // one given back last.
        auto best = idle_.end();
        std::size_t bestShared = 0;
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            const std::size_t shared = (*it)->sharedFolders(relative);
            if (best == idle_.end() || shared >= bestShared) {
                best = it;
                bestShared = shared;
            }
        }
        const bool leavesHeldFolders = best != idle_.end() && bestShared < (*best)->pathFolders();
        const bool roomForAnother =
            idle_.size() + lent_ < mostTrails && idleHeldFolders() + foldersOnTheWay(relative) <= mostIdleHeldFolders;
        if (best != idle_.end() && !(leavesHeldFolders && roomForAnother)) {
            trail = std::move(*best);
            idle_.erase(best);
        }
        ++lent_;
    }
    if (!trail) trail = std::make_unique<platform::FolderTrail>(folder_);
    return Loan(*this, std::move(trail));
}

void TrailShelf::giveBack(std::unique_ptr<platform::FolderTrail> trail) {
    std::lock_guard lock(mutex_);
    --lent_;
    idle_.push_back(std::move(trail));
    while (idle_.size() > 1 && idleHeldFolders() > mostIdleHeldFolders) idle_.erase(idle_.begin());
}

std::size_t TrailShelf::idleHeldFolders() const {
    std::size_t held = 0;
    for (const std::unique_ptr<platform::FolderTrail>& trail : idle_) held += trail->heldFolders();
    return held;
}
