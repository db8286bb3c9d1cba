#pragma once
// Decompresses a raw deflate stream (no zlib or gzip wrapper) read from a stretch of the
// archive through one fixed input buffer.
#include <memory>

#include "common/byte_reader.h"
#include "common/failure.h"
#include "transfer/zip_read_at.h"

// Fails when the decoder cannot be set up (out of memory).
Expected<std::unique_ptr<ByteReader>> makeInflateReader(FileRange compressed);
