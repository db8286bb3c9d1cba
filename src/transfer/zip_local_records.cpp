/*
 * Turns the entries of the central directory into checked positions of their data. locateEntryData
 * reads the local headers in listing order, stores each data offset in the listing and notes the
 * stretch from header to end of data. Once all stretches are known, it sorts them and looks for
 * overlaps. The first failure ends the work, so the listing may then be only partly filled in.
 */
#include "transfer/zip_local_records.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/printable_text.h"
#include "transfer/zip_little_endian.h"
#include "transfer/zip_read_at.h"

namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::size_t localHeaderSize = 30;

// The stretch [begin, end) of the archive that one local record takes.
struct RecordSpan {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::size_t entry = 0;
};

// Where the entry's data starts: after the local header and its own name and extra
// field, whose lengths may differ from the central directory's.
Expected<std::uint64_t> dataOffset(platform::File& archive, std::uint64_t archiveSize, const ZipEntryInfo& info,
                                   std::string_view name) {
    const Failure outside("zip: data of entry " + escapeControlCharacters(name) + " lies outside the archive");
    // Compared by subtraction once the offset is known to be within the archive; adding 30 to an
    // offset near the 64-bit limit would wrap round.
    if (info.localHeaderOffset > archiveSize || archiveSize - info.localHeaderOffset < localHeaderSize) {
        return outside;
    }
    std::array<char, localHeaderSize> headerBytes{};
    if (MaybeFailure failure = readExactlyAt(archive, headerBytes, info.localHeaderOffset)) return *failure;
    LittleEndianCursor header(headerBytes);
    if (header.u32() != localHeaderSignature)
        return Failure("zip: bad local header for entry " + escapeControlCharacters(name));
    // The signature's 4 bytes and these 22 lead to byte 26, where the two lengths fill the rest of
    // the 30.
    header.skip(22);
    const std::uint64_t nameSize = header.u16();
    const std::uint64_t extraSize = header.u16();
    const std::uint64_t offset = info.localHeaderOffset + localHeaderSize + nameSize + extraSize;
    // In an archive of 100 bytes, a header at 10 with a 5-byte name and no extra field puts the
    // data at 45, which leaves room for 55 compressed bytes.
    if (offset > archiveSize || archiveSize - offset < info.compressedSize) return outside;
    return offset;
}

Failure overlapFailure(const platform::File& archive, std::string_view first, std::string_view second) {
    return Failure("zip: entries " + escapeControlCharacters(first) + " and " + escapeControlCharacters(second) +
                   " overlap in " + archive.path());
}

}  // namespace

MaybeFailure locateEntryData(platform::File& archive, std::uint64_t archiveSize,
                             const CentralDirectoryLocation& directory, ZipListing& listing) {
    std::vector<RecordSpan> spans;
    spans.reserve(listing.size());
    for (std::size_t i = 0; i < listing.size(); ++i) {
        ZipEntryInfo& info = listing.info(i);
        Expected<std::uint64_t> offset = dataOffset(archive, archiveSize, info, listing.name(i));
        if (!offset) return offset.failure();
        info.dataOffset = *offset;
        const RecordSpan span{info.localHeaderOffset, *offset + info.compressedSize, i};
        // Both stretches are half-open: with the directory at 100, a record from 60 to 100 passes
        // and one from 60 to 101 is refused.
        if (span.begin < directory.offset + directory.size && directory.offset < span.end) {
            return Failure("zip: entry " + escapeControlCharacters(listing.name(i)) +
                           " overlaps the central directory in " + archive.path());
        }
        spans.push_back(span);
    }
    // Ties go by entry index, so the failure names the same pair in the same order on every run.
    std::sort(spans.begin(), spans.end(), [](const RecordSpan& a, const RecordSpan& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.entry < b.entry;
    });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        // Comparing neighbours is enough: while no pair has overlapped, the ends rise along with
        // the beginnings. Two entries that share one local header are caught too, since a record
        // takes at least 30 bytes.
        if (spans[i].begin < spans[i - 1].end) {
            return overlapFailure(archive, listing.name(spans[i - 1].entry), listing.name(spans[i].entry));
        }
    }
    return std::nullopt;
}
