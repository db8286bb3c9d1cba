#include "transfer/zip_entry_reader.h"

#include <zlib.h>

#include <array>
#include <string>

#include "transfer/zip_inflate_reader.h"
#include "transfer/zip_little_endian.h"
#include "transfer/zip_read_at.h"

namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::size_t localHeaderSize = 30;
constexpr std::uint16_t storedMethod = 0;
constexpr std::uint16_t deflateMethod = 8;
constexpr std::uint16_t encryptedFlag = 0x0001;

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
    CheckedReader(std::unique_ptr<ByteReader> decoder, const ZipEntry& entry)
        : decoder_(std::move(decoder)), expectedSize_(entry.uncompressedSize), expectedCrc_(entry.crc32) {}

    Expected<std::size_t> read(std::span<char> buffer) override {
        if (!decoder_) return Failure("zip: read after close");
        Expected<std::size_t> got = decoder_->read(buffer);
        if (!got) return got;
        if (*got == 0) {
            if (buffer.empty()) return got;
            if (size_ != expectedSize_) return Failure("zip: entry size does not match its header");
            if (crc_ != expectedCrc_) return Failure("zip: checksum error");
            return got;
        }
        size_ += *got;
        if (size_ > expectedSize_) return Failure("zip: entry holds more data than its header says");
        crc_ = static_cast<std::uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(buffer.data()), *got));
        return got;
    }

    MaybeFailure close() override {
        decoder_.reset();
        return std::nullopt;
    }

private:
    std::unique_ptr<ByteReader> decoder_;
    std::uint64_t expectedSize_;
    std::uint32_t expectedCrc_;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
};

// Where the entry's data starts: after the local header and its own name and extra
// field, whose lengths may differ from the central directory's.
Expected<std::uint64_t> dataOffset(platform::File& archive, std::uint64_t archiveSize, const ZipEntry& entry) {
    const Failure outside("zip: data of entry " + entry.name + " lies outside the archive");
    if (entry.localHeaderOffset > archiveSize || archiveSize - entry.localHeaderOffset < localHeaderSize) {
        return outside;
    }
    std::array<char, localHeaderSize> headerBytes{};
    if (MaybeFailure failure = readExactlyAt(archive, headerBytes, entry.localHeaderOffset)) return *failure;
    LittleEndianCursor header(headerBytes);
    if (header.u32() != localHeaderSignature) return Failure("zip: bad local header for entry " + entry.name);
    header.skip(22);
    const std::uint64_t nameSize = header.u16();
    const std::uint64_t extraSize = header.u16();
    const std::uint64_t offset = entry.localHeaderOffset + localHeaderSize + nameSize + extraSize;
    if (offset > archiveSize || archiveSize - offset < entry.compressedSize) return outside;
    return offset;
}

}  // namespace

Expected<std::unique_ptr<ByteReader>> openEntryData(platform::File& archive, std::uint64_t archiveSize,
                                                   const ZipEntry& entry) {
    if (entry.flags & encryptedFlag) return Failure("zip: entry " + entry.name + " is encrypted");
    if (entry.method != storedMethod && entry.method != deflateMethod) {
        return Failure("zip: unsupported compression method " + std::to_string(entry.method) + " of entry " +
                       entry.name);
    }
    Expected<std::uint64_t> offset = dataOffset(archive, archiveSize, entry);
    if (!offset) return offset.failure();
    FileRange data(archive, *offset, entry.compressedSize);
    std::unique_ptr<ByteReader> decoder;
    if (entry.method == deflateMethod) {
        decoder = makeInflateReader(data);
    } else {
        decoder = std::make_unique<StoredReader>(data);
    }
    return std::unique_ptr<ByteReader>(std::make_unique<CheckedReader>(std::move(decoder), entry));
}
