#pragma once
// How much room a volume has, and how much a folder takes on it.
#include <cstdint>
#include <string>

#include "common/failure.h"

namespace platform {

// The bytes that this process may still write on the volume that holds `folder` (what
// quotas and reserved blocks leave it).
Expected<std::uint64_t> freeBytes(const std::string& folder);

// What removing `folder` with everything in it would give back. The walk never follows a
// link (a reparse point on Windows): a link counts as itself, never as what it points
// to, and the tree's depth costs heap, not stack. A folder that does not exist takes 0.
struct FolderSize {
    std::uint64_t bytes = 0;  // all that was measured; a lower bound when `failure` is set
    MaybeFailure failure;     // the first entry that could not be measured
};
FolderSize folderBytes(const std::string& folder);

}  // namespace platform
