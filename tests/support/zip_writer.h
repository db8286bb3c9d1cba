#pragma once
// A small ZIP archive writer for tests: every field the reader cares about can be set,
// including ones a real archiver would never write (a wrong CRC, an unknown method).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ZipWriterEntry {
    std::string name;
    std::string data;
    std::uint16_t method = 8;                     // 8 deflates the data; any other value stores it as it is
    std::uint16_t versionMadeBy = (3 << 8) | 20;  // Unix
    std::uint32_t externalAttributes = 0100644u << 16;
    std::uint16_t dosDate = (44 << 9) | (6 << 5) | 15;    // 2024-06-15
    std::uint16_t dosTime = (13 << 11) | (45 << 5) | 10;  // 13:45:20
    std::uint16_t flags = 0;
    std::string extra;  // central directory extra fields
    bool badCrc = false;
    bool zip64Sizes = false;  // sizes and offset only in a ZIP64 extra field
    // Writes no local record: the central record points at the local record of the
    // earlier entry with this index, as a forged archive does.
    std::optional<std::size_t> sharesRecordOf;
};

// The whole archive; with `zip64End` the end record points to a ZIP64 end record.
std::string buildZip(const std::vector<ZipWriterEntry>& entries, bool zip64End = false);
void writeZip(const std::string& path, const std::vector<ZipWriterEntry>& entries, bool zip64End = false);

// One extra field: tag, size and data.
std::string extraField(std::uint16_t tag, const std::string& data);
std::string littleEndian(std::uint64_t value, int width);
// An extended-timestamp extra field (0x5455): its flags byte, then one time in seconds
// since 1970.
std::string extendedTimestampField(std::uint8_t flags, std::uint64_t seconds);

ZipWriterEntry unixFile(const std::string& name, const std::string& data, unsigned mode = 0644);
ZipWriterEntry unixFolder(const std::string& name, unsigned mode = 0755);
ZipWriterEntry dosFile(const std::string& name, const std::string& data, std::uint32_t attributes = 0x20);
