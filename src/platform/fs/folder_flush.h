#pragma once
// Putting an extraction on the disk: once at its end, not file by file (bench/flush: one
// flush per file made the race dataset's extraction 2.9 times as slow, one at the end
// 1.2 times).
#include <string>

#include "common/failure.h"

namespace platform {

// What a flush came to. On Windows the volume is flushed, which takes an elevated process
// and a volume of this machine's: a process without the right, or a folder on a network
// share, is told so apart from a flush that failed, since the data itself is not in doubt
// then.
struct FlushOutcome {
    enum class Kind { flushed, notPermitted, failed };
    Kind kind = Kind::failed;
    MaybeFailure failure;  // set unless kind is flushed
};

// Returns once everything written below `folder` is on the disk: its file system is
// flushed as a whole.
FlushOutcome flushFileSystemOf(const std::string& folder);

}  // namespace platform
