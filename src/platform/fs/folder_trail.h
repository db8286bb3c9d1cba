#pragma once
// Paths below a trusted folder (see "Paths below a trusted folder" in files.h), reached
// through the folders that the last call went through. A trail keeps those folders open
// from one call to the next, so that entries written one after another into one folder
// cost one open each instead of a walk from the trusted folder down.
//
// What a trail reuses is only ever a handle it holds: an open folder is that folder, and
// nothing opened relative to it can be redirected by a link planted in its path since.
// Every folder it does not hold is opened again as itself, never through a link. On POSIX
// a trail holds the deepest few folders of its path and walks again from the nearest one
// it holds, so that a tree of any depth needs a bounded number of descriptors; on Windows
// it holds every folder on its path, without delete sharing, so that none of them can be
// renamed or replaced while the full path through them is used.
//
// One thread at a time uses a trail.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/files.h"

namespace platform {

class FolderTrail {
public:
    explicit FolderTrail(std::string folder);
    ~FolderTrail();
    FolderTrail(const FolderTrail&) = delete;
    FolderTrail& operator=(const FolderTrail&) = delete;

    // As queryPathBelow.
    Expected<PathStatus> query(std::string_view relative);
    // As makeFoldersBelow.
    MaybeFailure makeFolders(std::string_view relative, unsigned permissions);
    // As File::createBelow.
    Expected<File> createFile(std::string_view relative, unsigned permissions);

    // How many of the folders on the way to the last element of `relative` lead the path
    // this trail went through last: the walk there keeps those and opens the rest.
    std::size_t sharedFolders(std::string_view relative) const;
    // How many folders the path this trail went through last has.
    std::size_t pathFolders() const;
    // How many folder handles the trail holds open.
    std::size_t heldFolders() const;

private:
    static std::size_t leadingFoldersShared(const std::vector<std::string>& names, std::string_view relative);

    struct Held;
    std::unique_ptr<Held> held_;
};

}  // namespace platform
