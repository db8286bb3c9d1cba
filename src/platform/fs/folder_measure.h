#pragma once
// The walk under platform::folderBytes that both systems share: depth first through a
// list of folders still to measure, one folder open at a time, so that the tree's depth
// costs heap, not stack. Each system lists one folder its own way.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs/disk_space.h"

namespace platform {

// Adds up the entries of the folder at `path`, queueing the folders found in it (never
// one reached through a link).
MaybeFailure measureFolder(const std::string& path, std::vector<std::string>& pending, FolderSize& size);

// Adds every entry below `folder` to `size`, keeping the first failure.
void measureBelow(const std::string& folder, FolderSize& size);

}  // namespace platform
