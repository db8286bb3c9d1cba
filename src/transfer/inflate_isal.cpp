// ISA-L's inflate and CRC-32, and the back-ends of a build that has them.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <string>

#include "transfer/inflate.h"

namespace {

constexpr std::size_t maxRound = std::size_t{1} << 30;  // fits ISA-L's 32-bit counts

class IsalInflateReader final : public ByteReader {
public:
    explicit IsalInflateReader(FileRange compressed) : compressed_(compressed) {
        isal_inflate_init(&state_);
        state_.crc_flag = ISAL_DEFLATE;  // raw deflate, no wrapper
    }

    Expected<std::size_t> read(std::span<char> buffer) override {
        if (buffer.empty()) return std::size_t{0};
        const auto capacity = static_cast<std::uint32_t>(std::min<std::size_t>(buffer.size(), maxRound));
        state_.next_out = reinterpret_cast<std::uint8_t*>(buffer.data());
        state_.avail_out = capacity;
        // Each round either takes input, gives output or moves the decoder on; a round
        // that can do none of these is a stream cut short, or a damaged one. The decoder
        // holds input of its own: the end of the compressed data is no failure until it
        // is stuck for want of more.
        while (state_.avail_out == capacity && state_.block_state != ISAL_BLOCK_FINISH) {
            if (state_.avail_in == 0 && !inputEnded_) {
                Expected<std::size_t> got = compressed_.read(input_);
                if (!got) return got;
                inputEnded_ = *got == 0;
                state_.next_in = reinterpret_cast<std::uint8_t*>(input_.data());
                state_.avail_in = static_cast<std::uint32_t>(*got);
            }
            const std::uint32_t inputBefore = state_.avail_in;
            const auto blockBefore = state_.block_state;
            const int result = isal_inflate(&state_);
            if (result < 0) {
                return Failure("zip: inflate: damaged compressed data (ISA-L error " + std::to_string(result) + ")");
            }
            const bool moved =
                state_.avail_in != inputBefore || state_.avail_out != capacity || state_.block_state != blockBefore;
            if (!moved) {
                return Failure(inputEnded_ ? "zip: inflate: compressed data ends early"
                                           : "zip: inflate: damaged compressed data");
            }
        }
        return std::size_t{capacity - state_.avail_out};
    }

private:
    FileRange compressed_;
    std::array<char, 64 * 1024> input_{};
    inflate_state state_{};
    bool inputEnded_ = false;
};

Expected<std::unique_ptr<ByteReader>> makeIsalInflateReader(FileRange compressed) {
    return std::unique_ptr<ByteReader>(std::make_unique<IsalInflateReader>(compressed));
}

std::uint32_t isalCrc32(std::uint32_t crc, std::span<const char> data) {
    return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

const InflateBackend isalBackend{"isa-l", makeIsalInflateReader, isalCrc32};

}  // namespace

std::span<const InflateBackend* const> inflateBackends() {
    static const InflateBackend* const backends[] = {&isalBackend, &zlibInflateBackend()};
    return backends;
}
