#include "transfer/stream_copy.h"

#include <string_view>

MaybeFailure copyToFile(ByteReader& source, platform::File& target, std::span<char> buffer) {
    for (;;) {
        Expected<std::size_t> got = source.read(buffer);
        if (!got) return got.failure();
        if (*got == 0) return std::nullopt;
        if (MaybeFailure failure = target.writeAll(std::string_view(buffer.data(), *got))) return failure;
    }
}
