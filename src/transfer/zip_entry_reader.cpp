/*
 * Opens one entry's bytes as a pull stream of two layers: a decoder that reads the entry's stretch
 * of the archive, and a checking wrapper that passes the decoder's output on. The verdict on size
 * and CRC-32 comes only with the read that finds the end, so a caller has to read until it gets 0
 * before relying on the data.
 */
#include "transfer/zip_entry_reader.h"

#include "transfer/inflate.h"
#include "transfer/zip_read_at.h"

namespace {

class StoredReader final : public ByteReader {
public:
    explicit StoredReader(FileRange data) : data_(data) {}
    Expected<std::size_t> read(std::span<char> buffer) override { return data_.read(buffer); }

private:
    FileRange data_;
};

// Counts and checksums what the decoder gives. Data beyond the recorded size is a
// failure at once, so a damaged entry can never produce more than it claims; the
// CRC-32 and the size are compared on the read that finds the end.
class CheckedReader final : public ByteReader {
public:
    CheckedReader(std::unique_ptr<ByteReader> decoder, const ZipEntry& entry, const InflateBackend& backend)
        : decoder_(std::move(decoder)),
          updateCrc32_(backend.updateCrc32),
          expectedSize_(entry.uncompressedSize),
          expectedCrc_(entry.crc32) {}

    Expected<std::size_t> read(std::span<char> buffer) override {
        if (!decoder_) return Failure("zip: read after close");
        Expected<std::size_t> got = decoder_->read(buffer);
        if (!got) return got;
        if (*got == 0) {
            // A count of 0 for an empty buffer says nothing about the end, so the totals are not
            // compared yet.
            if (buffer.empty()) return got;
            if (size_ != expectedSize_) return Failure("zip: entry size does not match its header");
            if (crc_ != expectedCrc_) return Failure("zip: checksum error");
            return got;
        }
        // Counted before the checksum, so a chunk that goes too far is refused at once: with 10
        // bytes recorded, reads of 8 and 4 fail at 12.
        size_ += *got;
        if (size_ > expectedSize_) return Failure("zip: entry holds more data than its header says");
        crc_ = updateCrc32_(crc_, buffer.first(*got));
        return got;
    }

    MaybeFailure close() override {
        // The null decoder is also the closed mark that read tests; closing twice does no harm.
        decoder_.reset();
        return std::nullopt;
    }

private:
    std::unique_ptr<ByteReader> decoder_;
    std::uint32_t (*updateCrc32_)(std::uint32_t, std::span<const char>);
    std::uint64_t expectedSize_;
    std::uint32_t expectedCrc_;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
};

}  // namespace

Expected<std::unique_ptr<ByteReader>> openEntryData(platform::File& archive, const ZipEntry& entry,
                                                    const InflateBackend& backend) {
    // dataOffset stays 0 until locateEntryData has set it, so that has to run before an entry is
    // opened.
    FileRange data(archive, entry.dataOffset, entry.compressedSize);
    std::unique_ptr<ByteReader> decoder;
    if (entry.method == zipDeflateMethod) {
        Expected<std::unique_ptr<ByteReader>> inflater = backend.makeReader(data);
        if (!inflater) return inflater.failure();
        decoder = std::move(*inflater);
    } else {
        // Every method but deflate is read as stored, which relies on other methods having been
        // refused when the directory was read.
        decoder = std::make_unique<StoredReader>(data);
    }
    return std::unique_ptr<ByteReader>(std::make_unique<CheckedReader>(std::move(decoder), entry, backend));
}
