#pragma once
// A pull stream of bytes: the download's response body, a ZIP entry's data, a reader
// wrapped by a progress bar.
#include <cstddef>
#include <span>

#include "common/failure.h"

class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Reads up to buffer.size() bytes; 0 means the end of the stream.
    virtual Expected<std::size_t> read(std::span<char> buffer) = 0;
    // Releases what the stream holds; reading after close is not allowed.
    virtual MaybeFailure close() { return std::nullopt; }
};
