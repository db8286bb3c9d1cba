#pragma once
// A byte stream that hands out reads of the given sizes, then the end of the stream or a
// failure; it notes whether it was closed.
#include <cstddef>
#include <vector>

#include "common/byte_reader.h"

class ChunkReader final : public ByteReader {
public:
    ChunkReader(std::vector<std::size_t> chunks, bool failAtEnd, bool& closed)
        : chunks_(std::move(chunks)), failAtEnd_(failAtEnd), closed_(closed) {}

    Expected<std::size_t> read(std::span<char> buffer) override;
    MaybeFailure close() override;

private:
    std::vector<std::size_t> chunks_;
    std::size_t next_ = 0;
    bool failAtEnd_;
    bool& closed_;
};

// Reads one buffer of up to 64 KiB.
Expected<std::size_t> readOnce(ByteReader& reader);
