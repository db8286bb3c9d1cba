#pragma once
// Removing what the installer no longer needs.
#include <string>

#include "common/failure.h"

namespace platform {

// Removes a path with everything below it, read-only files included; a path that is
// already gone counts as removed. A link (a reparse point on Windows) is removed itself,
// never what it points to.
MaybeFailure removeAll(const std::string& path);

}  // namespace platform
