/*
 * Reads the archive by offset, filling a whole buffer or moving through a bounded stretch, and
 * turns an early end of the file into a failure.
 */
#include "transfer/zip_read_at.h"

#include <algorithm>

namespace {

Failure truncated(const platform::File& file) { return Failure("zip: unexpected end of archive " + file.path()); }

}  // namespace

MaybeFailure readExactlyAt(platform::File& file, std::span<char> buffer, std::uint64_t offset) {
    while (!buffer.empty()) {
        Expected<std::size_t> got = file.readAt(buffer, offset);
        if (!got) return got.failure();
        if (*got == 0) return truncated(file);
        // One read may give less than asked for, so the loop goes on with the part still unfilled.
        buffer = buffer.subspan(*got);
        offset += *got;
    }
    return std::nullopt;
}

Expected<std::size_t> FileRange::read(std::span<char> buffer) {
    if (remaining_ == 0 || buffer.empty()) return std::size_t{0};
    // The minimum is taken in 64 bits, so a stretch longer than size_t can hold is not cut before
    // the comparison.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), remaining_));
    Expected<std::size_t> got = file_.readAt(buffer.first(wanted), offset_);
    if (!got) return got;
    // Bytes are still due here, so passing the 0 on would look like the normal end of the stretch.
    if (*got == 0) return truncated(file_);
    offset_ += *got;
    remaining_ -= *got;
    return got;
}
