#pragma once
// Putting an extraction on the disk: once at its end, not file by file (bench/flush: one
// flush per file made the race dataset's extraction 2.9 times as slow, one at the end
// 1.2 times).
#include <string>

#include "common/failure.h"

namespace platform {

// Returns once everything written below `folder` is on the disk: its file system is
// flushed as a whole (on Windows its volume, which takes an elevated process).
MaybeFailure flushFileSystemOf(const std::string& folder);

}  // namespace platform
