#pragma once
// Reads of the archive file at explicit offsets, so that nothing depends on a shared
// file position.
#include <cstdint>
#include <span>

#include "common/failure.h"
#include "platform/fs/files.h"

// Fills `buffer` from `offset` on; an archive that ends first is truncated.
MaybeFailure readExactlyAt(platform::File& file, std::span<char> buffer, std::uint64_t offset);

// A stretch of the archive file, read front to back; the stretch has been checked to lie
// within the file, so a short read means the file shrank or is damaged.
class FileRange {
public:
    FileRange(platform::File& file, std::uint64_t offset, std::uint64_t size)
        : file_(file), offset_(offset), remaining_(size) {}

    // Reads up to buffer.size() bytes; 0 at the end of the stretch.
    Expected<std::size_t> read(std::span<char> buffer);
    std::uint64_t remaining() const { return remaining_; }

private:
    platform::File& file_;
    std::uint64_t offset_;
    std::uint64_t remaining_;
};
