#pragma once
// One entry of a ZIP archive's central directory, and what the extraction derives from
// it: the mode to give the file or folder and its modification time.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

// The compression methods the extraction can read; an archive holding any other is
// refused when it is opened.
inline constexpr std::uint16_t zipStoredMethod = 0;
inline constexpr std::uint16_t zipDeflateMethod = 8;

// What the archive says of one entry, apart from its name.
struct ZipEntryInfo {
    std::uint16_t versionMadeBy = 0;  // high byte: the creating system
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint64_t dataOffset = 0;                    // where the data starts, past the local header and its fields
    std::chrono::system_clock::time_point modified;  // see entryModifiedTime

    std::uint8_t creatingSystem() const { return static_cast<std::uint8_t>(versionMadeBy >> 8); }
};

struct ZipEntry : ZipEntryInfo {
    std::string name;  // as stored, with '/' between folder names
};

struct EntryMode {
    bool isFolder = false;
    unsigned permissions = 0;  // the nine permission bits; 0200 is owner write
};

// The mode follows from the creating system and the external attributes; a name that
// ends in '/' is a folder whatever the system says.
EntryMode entryMode(const ZipEntry& entry);

// From the last timestamp field among the entry's extra fields (extended timestamp,
// NTFS, PKWARE Unix or Info-ZIP Unix), or else its MS-DOS date and time read as UTC.
std::chrono::system_clock::time_point entryModifiedTime(std::span<const char> extraFields, std::uint16_t dosDate,
                                                        std::uint16_t dosTime);

// The MS-DOS date and time read as UTC; out-of-range fields carry over the way a
// calendar would (month 0 is December of the year before).
std::chrono::system_clock::time_point dosTimeAsUtc(std::uint16_t dosDate, std::uint16_t dosTime);
