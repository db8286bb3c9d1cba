#include "transfer/zip_central_directory.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/printable_text.h"
#include "transfer/zip_little_endian.h"
#include "transfer/zip_read_at.h"

namespace {

constexpr std::uint32_t endRecordSignature = 0x06054b50;
constexpr std::uint32_t zip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t entryRecordSignature = 0x02014b50;

constexpr std::size_t endRecordSize = 22;
constexpr std::size_t zip64LocatorSize = 20;
constexpr std::size_t zip64EndRecordSize = 56;
constexpr std::size_t entryRecordSize = 46;
constexpr std::size_t maxCommentSize = 0xffff;

constexpr std::uint16_t zip64ExtraTag = 0x0001;
constexpr std::uint32_t zip64Marker32 = 0xffffffff;
constexpr std::uint16_t zip64Marker16 = 0xffff;

constexpr std::uint16_t encryptedFlag = 0x0001;

Failure formatFailure(const platform::File& archive, const std::string& what) {
    return Failure("zip: " + what + " in " + archive.path());
}

// Whether [offset, offset + size) lies within [0, limit), without overflow.
bool fitsWithin(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
    return offset <= limit && size <= limit - offset;
}

// The end record is the last thing in the archive but for a comment of up to 64 KiB, so
// it is searched backwards in the archive's tail. A candidate counts only when its
// comment length ends within the tail.
Expected<std::uint64_t> findEndRecord(platform::File& archive, std::uint64_t archiveSize) {
    if (archiveSize < endRecordSize) return formatFailure(archive, "not a ZIP archive (too short)");
    const std::uint64_t tailSize = std::min<std::uint64_t>(archiveSize, endRecordSize + maxCommentSize);
    std::string tail(static_cast<std::size_t>(tailSize), '\0');
    const std::uint64_t tailOffset = archiveSize - tailSize;
    if (MaybeFailure failure = readExactlyAt(archive, tail, tailOffset)) return *failure;
    for (std::size_t at = tail.size() - endRecordSize + 1; at-- > 0;) {
        LittleEndianCursor record(std::span<const char>(tail).subspan(at));
        if (record.u32() != endRecordSignature) continue;
        record.skip(16);
        const std::uint16_t commentSize = record.u16();
        if (commentSize <= record.remaining()) return tailOffset + at;
    }
    return formatFailure(archive, "not a ZIP archive (no end of central directory)");
}

// The ZIP64 end record, found through the locator just before the plain end record;
// none when there is no locator (an archive of exactly 65535 entries needs none).
Expected<std::optional<CentralDirectoryLocation>> readZip64EndRecord(platform::File& archive,
                                                                     std::uint64_t endRecordOffset) {
    if (endRecordOffset < zip64LocatorSize) return std::optional<CentralDirectoryLocation>();
    const std::uint64_t locatorOffset = endRecordOffset - zip64LocatorSize;
    std::array<char, zip64LocatorSize> locatorBytes{};
    if (MaybeFailure failure = readExactlyAt(archive, locatorBytes, locatorOffset)) return *failure;
    LittleEndianCursor locator(locatorBytes);
    if (locator.u32() != zip64LocatorSignature) return std::optional<CentralDirectoryLocation>();
    locator.skip(4);
    const std::uint64_t recordOffset = locator.u64();
    if (!fitsWithin(recordOffset, zip64EndRecordSize, locatorOffset)) {
        return formatFailure(archive, "ZIP64 end record outside the archive");
    }
    std::array<char, zip64EndRecordSize> recordBytes{};
    if (MaybeFailure failure = readExactlyAt(archive, recordBytes, recordOffset)) return *failure;
    LittleEndianCursor record(recordBytes);
    if (record.u32() != zip64EndRecordSignature) return formatFailure(archive, "bad ZIP64 end record");
    record.skip(8 + 2 + 2 + 4 + 4 + 8);
    CentralDirectoryLocation location;
    location.entryCount = record.u64();
    location.size = record.u64();
    location.offset = record.u64();
    if (!fitsWithin(location.offset, location.size, recordOffset)) {
        return formatFailure(archive, "central directory outside the archive");
    }
    return std::optional(location);
}

// Replaces the 32-bit sizes and offset that are marked as "in the ZIP64 field" by the
// 64-bit values of that field, in their fixed order.
MaybeFailure applyZip64Field(ZipEntryInfo& info, std::span<const char> extraFields, std::string_view name) {
    const bool needUncompressed = info.uncompressedSize == zip64Marker32;
    const bool needCompressed = info.compressedSize == zip64Marker32;
    const bool needOffset = info.localHeaderOffset == zip64Marker32;
    if (!needUncompressed && !needCompressed && !needOffset) return std::nullopt;
    LittleEndianCursor fields(extraFields);
    while (fields.remaining() >= 4) {
        const std::uint16_t tag = fields.u16();
        LittleEndianCursor field(fields.bytes(fields.u16()));
        if (fields.failed()) break;
        if (tag != zip64ExtraTag) continue;
        if (needUncompressed) info.uncompressedSize = field.u64();
        if (needCompressed) info.compressedSize = field.u64();
        if (needOffset) info.localHeaderOffset = field.u64();
        if (field.failed()) break;
        return std::nullopt;
    }
    return Failure("zip: ZIP64 sizes missing for entry " + escapeControlCharacters(name));
}

// An entry the extraction could not decompress makes the whole archive unusable: its
// file would be missing, and a missing bin file empties its table.
MaybeFailure checkExtractable(const ZipEntryInfo& info, std::string_view name, const platform::File& archive) {
    if (info.flags & encryptedFlag) {
        return formatFailure(archive, "entry " + escapeControlCharacters(name) + " is encrypted");
    }
    if (info.method != zipStoredMethod && info.method != zipDeflateMethod) {
        return formatFailure(archive, "unsupported compression method " + std::to_string(info.method) + " of entry " +
                                          escapeControlCharacters(name));
    }
    return std::nullopt;
}

// Reads the central directory front to back through one fixed buffer.
class SequentialReader {
public:
    SequentialReader(platform::File& archive, std::uint64_t offset, std::uint64_t end)
        : archive_(archive), offset_(offset), end_(end) {}

    // The next `count` bytes, valid until the next call.
    Expected<std::span<const char>> next(std::size_t count) {
        if (count > end_ - offset_) return formatFailure(archive_, "central directory record runs past its end");
        if (count > buffered_.size()) {
            const std::uint64_t wanted = std::min<std::uint64_t>(std::max(count, bufferSize), end_ - offset_);
            storage_.resize(static_cast<std::size_t>(wanted));
            if (MaybeFailure failure = readExactlyAt(archive_, storage_, offset_)) return *failure;
            buffered_ = storage_;
        }
        const std::span<const char> taken = buffered_.first(count);
        buffered_ = buffered_.subspan(count);
        offset_ += count;
        return taken;
    }

private:
    static constexpr std::size_t bufferSize = 64 * 1024;
    platform::File& archive_;
    std::uint64_t offset_;
    std::uint64_t end_;
    std::string storage_;
    std::span<const char> buffered_;
};

MaybeFailure readEntryRecord(SequentialReader& directory, const platform::File& archive, ZipListing& listing) {
    Expected<std::span<const char>> fixed = directory.next(entryRecordSize);
    if (!fixed) return fixed.failure();
    LittleEndianCursor record(*fixed);
    if (record.u32() != entryRecordSignature) return formatFailure(archive, "bad central directory record");
    ZipEntryInfo info;
    info.versionMadeBy = record.u16();
    record.skip(2);  // version needed to extract
    info.flags = record.u16();
    info.method = record.u16();
    const std::uint16_t dosTime = record.u16();
    const std::uint16_t dosDate = record.u16();
    info.crc32 = record.u32();
    info.compressedSize = record.u32();
    info.uncompressedSize = record.u32();
    const std::uint16_t nameSize = record.u16();
    const std::uint16_t extraSize = record.u16();
    const std::uint16_t commentSize = record.u16();
    record.skip(2 + 2);  // disk number start, internal attributes
    info.externalAttributes = record.u32();
    info.localHeaderOffset = record.u32();

    Expected<std::span<const char>> variable = directory.next(std::size_t{nameSize} + extraSize + commentSize);
    if (!variable) return variable.failure();
    const std::string_view name(variable->data(), nameSize);
    const std::span<const char> extraFields = variable->subspan(nameSize, extraSize);
    if (MaybeFailure failure = applyZip64Field(info, extraFields, name)) return failure;
    if (MaybeFailure failure = checkExtractable(info, name, archive)) return failure;
    info.modified = entryModifiedTime(extraFields, dosDate, dosTime);
    listing.add(info, name);
    return std::nullopt;
}

}  // namespace

Expected<CentralDirectoryLocation> findCentralDirectory(platform::File& archive, std::uint64_t archiveSize) {
    Expected<std::uint64_t> endRecordOffset = findEndRecord(archive, archiveSize);
    if (!endRecordOffset) return endRecordOffset.failure();
    std::array<char, endRecordSize> recordBytes{};
    if (MaybeFailure failure = readExactlyAt(archive, recordBytes, *endRecordOffset)) return *failure;
    LittleEndianCursor record(recordBytes);
    record.skip(4 + 2 + 2 + 2);  // signature, disk numbers, entries on this disk
    CentralDirectoryLocation location;
    location.entryCount = record.u16();
    location.size = record.u32();
    location.offset = record.u32();
    if (location.entryCount == zip64Marker16 || location.size == zip64Marker32 || location.offset == zip64Marker32) {
        Expected<std::optional<CentralDirectoryLocation>> zip64 = readZip64EndRecord(archive, *endRecordOffset);
        if (!zip64) return zip64.failure();
        if (*zip64) return **zip64;
    }
    if (!fitsWithin(location.offset, location.size, *endRecordOffset)) {
        return formatFailure(archive, "central directory outside the archive");
    }
    return location;
}

Expected<ZipListing> readCentralDirectory(platform::File& archive, const CentralDirectoryLocation& location) {
    // Every record takes at least its fixed part, which bounds the count by the size.
    if (location.entryCount > location.size / entryRecordSize) {
        return formatFailure(archive, "more entries than the central directory can hold");
    }
    // Room is made at once for real archives' counts; a forged count grows the listing no
    // further than the records that really follow.
    constexpr std::uint64_t reservedEntries = 1 << 20;
    ZipListing listing(static_cast<std::size_t>(std::min(location.entryCount, reservedEntries)));
    SequentialReader directory(archive, location.offset, location.offset + location.size);
    for (std::uint64_t i = 0; i < location.entryCount; ++i) {
        if (MaybeFailure failure = readEntryRecord(directory, archive, listing)) return *failure;
    }
    return listing;
}
