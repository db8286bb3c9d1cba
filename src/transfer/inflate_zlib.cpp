// zlib's inflate and CRC-32: the back-end every build holds.
#include "transfer/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

// The negative sign tells zlib to expect raw deflate without header or checksum; 15 stands for the
// largest window, 32 KiB.
constexpr int rawDeflateWindowBits = -15;
constexpr std::size_t maxRound = std::size_t{1} << 30;  // fits zlib's 32-bit counts

// Decodes on demand: read() refills input_ from the compressed range and lets zlib write straight
// into the caller's buffer. start() must have succeeded before the first read.
class InflateReader final : public ByteReader {
public:
    explicit InflateReader(FileRange compressed) : compressed_(compressed) {}
    ~InflateReader() override {
        if (started_) inflateEnd(&stream_);
    }

    MaybeFailure start() {
        const int result = inflateInit2(&stream_, rawDeflateWindowBits);
        if (result != Z_OK) return Failure("zip: inflate: cannot start (zlib error " + std::to_string(result) + ")");
        started_ = true;
        return std::nullopt;
    }
    // zlib's internal state points back at stream_, so the reader has to stay at one address; the
    // factory keeps it on the heap.
    InflateReader(const InflateReader&) = delete;
    InflateReader& operator=(const InflateReader&) = delete;

    Expected<std::size_t> read(std::span<char> buffer) override {
        if (ended_ || buffer.empty()) return std::size_t{0};
        // A larger buffer just gets a short read, and the caller asks again for the rest.
        const auto capacity = static_cast<uInt>(std::min<std::size_t>(buffer.size(), maxRound));
        stream_.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream_.avail_out = capacity;
        // Each round either takes input, gives output or ends; a round that can do none
        // of these is a stream cut short.
        while (stream_.avail_out == capacity) {
            // Refilled only when zlib has used up the last batch, since next_in points into input_
            // and a new read overwrites it.
            if (stream_.avail_in == 0) {
                Expected<std::size_t> got = compressed_.read(input_);
                if (!got) return got;
                if (*got == 0) return Failure("zip: inflate: compressed data ends early");
                stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
                stream_.avail_in = static_cast<uInt>(*got);
            }
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                // Later reads return 0, the end of the data, and whatever follows the deflate
                // stream is not decoded.
                ended_ = true;
                break;
            }
            // Z_BUF_ERROR with no input left only asks for the next batch; with input left and
            // output space free, another round would not get further.
            const bool stuck = result == Z_BUF_ERROR && stream_.avail_in != 0;
            if ((result != Z_OK && result != Z_BUF_ERROR) || stuck) {
                return Failure(std::string("zip: inflate: ") + (stream_.msg ? stream_.msg : "damaged compressed data"));
            }
        }
        // With a capacity of 65536 and 65000 left unused, 536 bytes were written.
        return std::size_t{capacity - stream_.avail_out};
    }

private:
    FileRange compressed_;
    std::array<char, 64 * 1024> input_{};
    z_stream stream_{};
    bool started_ = false;
    bool ended_ = false;
};

Expected<std::unique_ptr<ByteReader>> makeZlibInflateReader(FileRange compressed) {
    auto reader = std::make_unique<InflateReader>(compressed);
    // Returning here destroys the reader, whose destructor skips inflateEnd because started_ is
    // still false.
    if (MaybeFailure failure = reader->start()) return *failure;
    return std::unique_ptr<ByteReader>(std::move(reader));
}

std::uint32_t zlibCrc32(std::uint32_t crc, std::span<const char> data) {
    return static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

}  // namespace

const InflateBackend& zlibInflateBackend() {
    // Built on the first call and kept until the program ends, so inflateBackends() can hold its
    // address.
    static const InflateBackend backend{"zlib", makeZlibInflateReader, zlibCrc32};
    return backend;
}
