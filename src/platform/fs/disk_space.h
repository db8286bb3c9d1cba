#pragma once
// How much room a volume has, and how much a folder takes on it.
#include <cstdint>
#include <optional>
#include <string>

#include "common/failure.h"

namespace platform {

// The room on the volume that holds a folder, as this process may use it.
struct VolumeRoom {
    std::uint64_t freeBytes = 0;  // what quotas and reserved blocks leave this process
    // The unit that a file's data takes room in: a file of one byte takes a whole block.
    std::uint64_t blockSize = 1;
    // How many more files and folders the volume can take, where it has such a limit
    // (the inodes of most POSIX file systems); none where it has none (NTFS, btrfs).
    std::optional<std::uint64_t> freeEntries;
};
Expected<VolumeRoom> volumeRoom(const std::string& folder);

// What removing `folder` with everything in it would give back. The walk never follows a
// link (a reparse point on Windows): a link counts as itself, never as what it points
// to, and the tree's depth costs heap, not stack. A folder that does not exist takes 0.
struct FolderSize {
    std::uint64_t bytes = 0;    // all that was measured; a lower bound when `failure` is set
    std::uint64_t entries = 0;  // the files and folders whose removal frees one, itself included
    MaybeFailure failure;       // the first entry that could not be measured
};
FolderSize folderBytes(const std::string& folder);

}  // namespace platform
