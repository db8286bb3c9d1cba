#pragma once
// One install at a time on a map folder: an exclusive lock on a file in it, held for as
// long as the lock lives (the rest of the process); the system releases it when the
// process ends, however it ends.
#include <cstdint>
#include <string>
#include <utility>

#include "common/failure.h"

namespace platform {

class FolderLock {
public:
    // Takes the lock on the file `path`, created when missing. A link (a reparse point on
    // Windows), a file with more than one name or anything but a regular file at `path`
    // is refused, so that the lock never opens a file elsewhere. The failure of a lock that
    // another process holds tells itself apart (Failure::isHeldByAnother).
    static Expected<FolderLock> take(const std::string& path);

    FolderLock(FolderLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    FolderLock& operator=(FolderLock&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

}  // namespace platform
