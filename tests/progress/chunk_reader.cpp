/*
 * Plays back a list of read sizes, one per call and without filling the buffer, then gives the
 * same end or failure on every further call.
 */
#include "chunk_reader.h"

#include <algorithm>
#include <array>

Expected<std::size_t> ChunkReader::read(std::span<char> buffer) {
    if (next_ == chunks_.size()) {
        if (failAtEnd_) return Failure("connection reset");
        return std::size_t{0};
    }
    return std::min(chunks_[next_++], buffer.size());
}

MaybeFailure ChunkReader::close() {
    closed_ = true;
    return std::nullopt;
}

Expected<std::size_t> readOnce(ByteReader& reader) {
    static thread_local std::array<char, 65536> buffer;
    return reader.read(buffer);
}
