/*
 * Alternates one read and one write until the source ends, noting which side failed.
 */
#include "transfer/stream_copy.h"

#include <string_view>

CopyOutcome copyToFile(ByteReader& source, platform::File& target, std::span<char> buffer) {
    for (;;) {
        Expected<std::size_t> got = source.read(buffer);
        if (!got) return CopyOutcome{got.failure(), true};
        // Zero bytes read counts as the end, so `buffer` must not be empty.
        if (*got == 0) return CopyOutcome{};
        if (MaybeFailure failure = target.writeAll(std::string_view(buffer.data(), *got))) {
            return CopyOutcome{std::move(failure), false};
        }
    }
}
