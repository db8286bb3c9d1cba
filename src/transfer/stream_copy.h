#pragma once
// Streams a reader into a file through a caller's buffer, so that memory does not grow
// with what is copied.
#include <span>

#include "common/byte_reader.h"
#include "common/failure.h"
#include "platform/files.h"

// Copies `source` into `target` until the source ends; the first failed read or write
// ends the copy and is returned.
MaybeFailure copyToFile(ByteReader& source, platform::File& target, std::span<char> buffer);
