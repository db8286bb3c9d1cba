/*
 * Builds zip archives field by field in memory, so that tests can also make unusual or damaged
 * ones. buildZip() goes over the entries once, appending each local record to the archive while it
 * collects the central directory in a second string. The directory follows the records, and the
 * end record then gives its size and offset. Values are cut to the width of their fields without a
 * check.
 */
#include "support/zip_writer.h"

#include <zlib.h>

#include <stdexcept>

#include "support/temp_folder.h"

// Lowest byte first: 0x04034b50 in 4 bytes gives 50 4b 03 04, which starts with "PK". `width` must
// not exceed 8, as a shift by 64 bits is undefined.
std::string littleEndian(std::uint64_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

// Writes one time whatever `flags` announces: 1 + 4 bytes of data, 9 with the tag and the length.
std::string extendedTimestampField(std::uint8_t flags, std::uint64_t seconds) {
    std::string data(1, static_cast<char>(flags));
    data += littleEndian(seconds, 4);
    return extraField(0x5455, data);
}

// The length has two bytes, so `data` must stay below 65536 bytes.
std::string extraField(std::uint16_t tag, const std::string& data) {
    return littleEndian(tag, 2) + littleEndian(data.size(), 2) + data;
}

namespace {

std::string rawDeflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits make a raw stream without zlib's header and checksum, the form that
    // zip's method 8 holds.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // deflateBound gave room for the whole result, so a single call must reach the end of the
    // stream.
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace

std::string buildZip(const std::vector<ZipWriterEntry>& entries, bool zip64End) {
    std::string archive;
    std::string directory;
    std::vector<std::uint64_t> offsets;
    for (const ZipWriterEntry& own : entries) {
        const ZipWriterEntry& entry = own.sharesRecordOf ? entries.at(*own.sharesRecordOf) : own;
        // Any method other than 8 stores the data unchanged, though the header still names that
        // method.
        const std::string stored = entry.method == 8 ? rawDeflate(entry.data) : entry.data;
        std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        // Flipping some bits makes sure that the checksum differs from the true one.
        if (entry.badCrc) crc ^= 0x5a5a5a5a;
        // `offsets` holds only the entries before this one, so sharing with itself or a later
        // entry makes at() throw.
        const std::uint64_t offset = own.sharesRecordOf ? offsets.at(*own.sharesRecordOf) : archive.size();
        offsets.push_back(offset);
        // These fields stand in the same order in the local header and the directory entry, so one
        // string serves both.
        const std::string common = littleEndian(20, 2) + littleEndian(entry.flags, 2) + littleEndian(entry.method, 2) +
                                   littleEndian(entry.dosTime, 2) + littleEndian(entry.dosDate, 2) +
                                   littleEndian(crc, 4);
        const std::string sizes32 = littleEndian(stored.size(), 4) + littleEndian(entry.data.size(), 4);

        // A sharing entry adds only a directory entry, which points at the earlier record.
        if (!own.sharesRecordOf) {
            archive += littleEndian(0x04034b50, 4) + common + sizes32 + littleEndian(entry.name.size(), 2) +
                       littleEndian(0, 2) + entry.name + stored;
        }

        std::string extra = entry.extra;
        std::string sizes = sizes32;
        std::uint64_t offset32 = offset;
        // All ones in a 32-bit field send the reader to the zip64 extra field. That field puts the
        // uncompressed size first, the reverse of `sizes32`. The local header above keeps its
        // plain sizes.
        if (entry.zip64Sizes) {
            sizes = littleEndian(0xffffffff, 4) + littleEndian(0xffffffff, 4);
            offset32 = 0xffffffff;
            extra = extraField(0x0001, littleEndian(entry.data.size(), 8) + littleEndian(stored.size(), 8) +
                                           littleEndian(offset, 8)) +
                    extra;
        }
        // The name comes from `own` and the other fields from `entry`, so one record can appear
        // under two names.
        directory += littleEndian(0x02014b50, 4) + littleEndian(entry.versionMadeBy, 2) + common + sizes +
                     littleEndian(own.name.size(), 2) + littleEndian(extra.size(), 2) + littleEndian(0, 2) +
                     littleEndian(0, 2) + littleEndian(0, 2) + littleEndian(entry.externalAttributes, 4) +
                     littleEndian(offset32, 4) + own.name + extra;
    }
    const std::uint64_t directoryOffset = archive.size();
    archive += directory;
    if (zip64End) {
        const std::uint64_t recordOffset = archive.size();
        // The 44 counts the bytes after the length field: 56 in all, less 4 for the signature and
        // 8 for the length.
        archive += littleEndian(0x06064b50, 4) + littleEndian(44, 8) + littleEndian(45, 2) + littleEndian(45, 2) +
                   littleEndian(0, 4) + littleEndian(0, 4) + littleEndian(entries.size(), 8) +
                   littleEndian(entries.size(), 8) + littleEndian(directory.size(), 8) +
                   littleEndian(directoryOffset, 8);
        // A reader searching from the end finds this locator first, and through it the zip64
        // record.
        archive +=
            littleEndian(0x07064b50, 4) + littleEndian(0, 4) + littleEndian(recordOffset, 8) + littleEndian(1, 4);
        // The ordinary end record still closes the archive; its all-ones fields refer the reader
        // to the zip64 one.
        archive += littleEndian(0x06054b50, 4) + littleEndian(0, 4) + littleEndian(0xffff, 2) +
                   littleEndian(0xffff, 2) + littleEndian(0xffffffff, 4) + littleEndian(0xffffffff, 4) +
                   littleEndian(0, 2);
    } else {
        // The count has two bytes here: 65537 entries would be written as 1, so such a list needs
        // `zip64End`.
        archive += littleEndian(0x06054b50, 4) + littleEndian(0, 4) + littleEndian(entries.size(), 2) +
                   littleEndian(entries.size(), 2) + littleEndian(directory.size(), 4) +
                   littleEndian(directoryOffset, 4) + littleEndian(0, 2);
    }
    return archive;
}

void writeZip(const std::string& path, const std::vector<ZipWriterEntry>& entries, bool zip64End) {
    writeTextFile(path, buildZip(entries, zip64End));
}

ZipWriterEntry unixFile(const std::string& name, const std::string& data, unsigned mode) {
    ZipWriterEntry entry;
    entry.name = name;
    entry.data = data;
    // The Unix mode fills the upper 16 bits, with the regular-file type added: 0644 becomes
    // 0100644, or 0x81a4, and so 0x81a40000.
    entry.externalAttributes = (0100000u | mode) << 16;
    return entry;
}

ZipWriterEntry unixFolder(const std::string& name, unsigned mode) {
    ZipWriterEntry entry;
    entry.name = name;
    entry.method = 0;
    // The low 0x10 is the DOS folder attribute: 0755 gives 0x41ed0010. The name is taken as it is,
    // so the caller supplies the final '/' that marks a folder in a zip.
    entry.externalAttributes = ((040000u | mode) << 16) | 0x10;
    return entry;
}

ZipWriterEntry dosFile(const std::string& name, const std::string& data, std::uint32_t attributes) {
    ZipWriterEntry entry;
    entry.name = name;
    entry.data = data;
    // The high byte is zero, which stands for DOS, so readers take the attributes as DOS ones and
    // not as a Unix mode.
    entry.versionMadeBy = 20;
    entry.externalAttributes = attributes;
    return entry;
}
