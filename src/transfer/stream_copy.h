#pragma once
// Streams a reader into a file through a caller's buffer, so that memory does not grow
// with what is copied.
#include <span>

#include "common/byte_reader.h"
#include "common/failure.h"
#include "platform/fs/files.h"

// How a copy ended: whole, or with the first failed read or write. A caller that may try
// the source again tells the two apart: a failed read is the source's, a failed write the
// disk's.
struct CopyOutcome {
    MaybeFailure failure;
    bool readFailed = false;
};

// Copies `source` into `target` until the source ends or a read or write fails.
CopyOutcome copyToFile(ByteReader& source, platform::File& target, std::span<char> buffer);
