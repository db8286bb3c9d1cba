#pragma once
// Removing what the installer no longer needs.
#include <string>

#include "common/failure.h"

namespace platform {

// Removes a path with everything below it, read-only files included; a path that is
// already gone counts as removed. A link (a reparse point on Windows) is removed itself,
// never what it points to. Any depth takes the same few open files or handles and no
// more stack; on Windows a file that another program holds briefly is waited for a moment.
MaybeFailure removeAll(const std::string& path);

// Renames the folder `path` to `asidePath` in the same folder, in one step: `path` is then
// either whole where it was or gone from there. A `path` that does not exist counts as
// moved. Windows refuses while a file in the folder is open; a brief hold is waited for.
MaybeFailure moveAside(const std::string& path, const std::string& asidePath);

}  // namespace platform
