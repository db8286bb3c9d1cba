/*
 * Works out an entry's modification time from its extra fields, with the MS-DOS date and time as
 * the fallback. entryModifiedTime walks the records of tag, size and data and hands the data to
 * the parser for its tag. A parser whose field is too short, has no modification time or is out of
 * range gives nothing, and the walk goes on. Parsers get a cursor of their own over just their
 * field, so a bad field cannot move the outer walk.
 */
#include <optional>

#include "transfer/zip_entry.h"
#include "transfer/zip_little_endian.h"

namespace {

using TimePoint = std::chrono::system_clock::time_point;

enum ExtraFieldTag : std::uint16_t {
    ntfsTag = 0x000a,
    pkwareUnixTag = 0x000d,
    extendedTimestampTag = 0x5455,
    infoZipUnixTag = 0x5855,
};

constexpr std::uint8_t extendedTimestampHasModified = 0x01;
constexpr std::uint16_t ntfsTimesAttribute = 0x0001;
constexpr std::uint64_t ntfsTicksPerSecond = 10'000'000;
constexpr std::int64_t ntfsEpochToUnixEpochSeconds = 11'644'473'600;
// Far enough from 1970 to cover every real file time, near enough for no clock's
// duration type to overflow.
constexpr std::int64_t representableSeconds = 9'000'000'000;

std::optional<TimePoint> fromUnixTime(std::int64_t seconds, std::int64_t nanoseconds = 0) {
    // Tested before the conversion: a clock that counts nanoseconds in 64 bits overflows at about
    // 9.22 billion seconds.
    if (seconds > representableSeconds || seconds < -representableSeconds) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

// Flags, then the modification time first when its flag is set (the central directory
// usually carries only that one).
std::optional<TimePoint> extendedTimestamp(LittleEndianCursor field) {
    // An empty field reads as flags 0, so it counts as one without a modification time.
    const std::uint8_t flags = field.u8();
    if (!(flags & extendedTimestampHasModified)) return std::nullopt;
    const std::uint32_t modified = field.u32();
    if (field.failed()) return std::nullopt;
    return fromUnixTime(modified);
}

// Four reserved bytes, then tagged attributes; attribute 1 holds the modification,
// access and creation times in 100 ns ticks since 1601.
std::optional<TimePoint> ntfsTimes(LittleEndianCursor field) {
    field.skip(4);
    while (!field.failed() && field.remaining() >= 4) {
        const std::uint16_t tag = field.u16();
        const std::uint16_t size = field.u16();
        // Taking the bytes moves the field cursor past the attribute whatever its tag, so the
        // continue below lands on the next one.
        LittleEndianCursor attribute(field.bytes(size));
        if (field.failed()) return std::nullopt;
        // Three times of 8 bytes each make 24.
        if (tag != ntfsTimesAttribute || size < 24) continue;
        const std::uint64_t ticks = attribute.u64();
        // For example, 116444736000000005 ticks give 11644473600 seconds and 5 ticks over, which
        // is 0 seconds and 500 ns after the start of 1970.
        const auto seconds = static_cast<std::int64_t>(ticks / ntfsTicksPerSecond) - ntfsEpochToUnixEpochSeconds;
        const auto nanoseconds = static_cast<std::int64_t>(ticks % ntfsTicksPerSecond) * 100;
        return fromUnixTime(seconds, nanoseconds);
    }
    return std::nullopt;
}

// Access time, then modification time, as 32-bit Unix times (both Unix layouts).
std::optional<TimePoint> unixTimes(LittleEndianCursor field) {
    field.skip(4);
    const std::uint32_t modified = field.u32();
    if (field.failed()) return std::nullopt;
    return fromUnixTime(modified);
}

std::optional<TimePoint> timeFromField(std::uint16_t tag, std::span<const char> data) {
    switch (tag) {
        case extendedTimestampTag:
            return extendedTimestamp(LittleEndianCursor(data));
        case ntfsTag:
            return ntfsTimes(LittleEndianCursor(data));
        case pkwareUnixTag:
        case infoZipUnixTag:
            return unixTimes(LittleEndianCursor(data));
        default:
            return std::nullopt;
    }
}

}  // namespace

std::chrono::system_clock::time_point dosTimeAsUtc(std::uint16_t dosDate, std::uint16_t dosTime) {
    using namespace std::chrono;
    // The date packs 7 bits of year, 4 of month and 5 of day: 0x5821 gives 44, 1 and 1, which is 1
    // January 2024.
    const int year = 1980 + (dosDate >> 9);
    const int month = (dosDate >> 5) & 0x0f;
    const int day = dosDate & 0x1f;
    // Month and day are added as distances from January and from the 1st, because a calendar date
    // built directly from month 0 or 15 would be invalid. Day 0 becomes the last day of the month
    // before.
    const year_month firstMonth = std::chrono::year(year) / January + months(month - 1);
    const sys_days date = sys_days(firstMonth / 1) + days(day - 1);
    // Seconds are stored in steps of two, so the largest value, 31, means 62 and runs into the
    // next minute.
    return date + hours(dosTime >> 11) + minutes((dosTime >> 5) & 0x3f) + seconds(2 * (dosTime & 0x1f));
}

std::chrono::system_clock::time_point entryModifiedTime(std::span<const char> extraFields, std::uint16_t dosDate,
                                                        std::uint16_t dosTime) {
    std::optional<TimePoint> modified;
    LittleEndianCursor fields(extraFields);
    // Fewer than four bytes left cannot hold a tag and a size, and are ignored.
    while (fields.remaining() >= 4) {
        const std::uint16_t tag = fields.u16();
        const std::uint16_t size = fields.u16();
        const std::span<const char> data = fields.bytes(size);
        // A size that runs past the end stops the walk but keeps a time found earlier.
        if (fields.failed()) break;
        if (std::optional<TimePoint> found = timeFromField(tag, data)) modified = found;
    }
    return modified ? *modified : dosTimeAsUtc(dosDate, dosTime);
}
