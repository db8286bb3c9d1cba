/*
 * Feeds hand-built ZIP directory data to the decoders and compares the results with known values.
 * One table of cases runs entries through entryMode, another runs extra-field bytes through
 * entryModifiedTime beside one fixed MS-DOS date and time, and a plain test gives packed dates
 * straight to dosTimeAsUtc. Each table row carries a description that is printed when its
 * comparison fails.
 */
#include "transfer/zip_entry.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/case_name.h"
#include "support/zip_writer.h"

namespace {

using namespace std::chrono;

// The creating system goes in the high byte of versionMadeBy above a fixed low byte of 20, so
// system 3 gives 0x0314.
ZipEntry entryOf(std::uint8_t system, std::uint32_t attributes, const std::string& name = "f") {
    ZipEntry entry;
    entry.name = name;
    entry.versionMadeBy = static_cast<std::uint16_t>((system << 8) | 20);
    entry.externalAttributes = attributes;
    return entry;
}

struct ModeCase {
    const char* what;
    ZipEntry entry;
    bool isFolder;
    // Compared whole, so file type bits left in the mode would fail the case: 0100644 must come
    // out as 0644.
    unsigned permissions;
};

class EntryModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(EntryModeTest, FollowsTheCreatingSystem) {
    const EntryMode mode = entryMode(GetParam().entry);
    EXPECT_EQ(mode.isFolder, GetParam().isFolder) << GetParam().what;
    EXPECT_EQ(mode.permissions, GetParam().permissions) << GetParam().what;
}

// For systems 0, 11 and 14, attribute bit 0x10 means a folder and bit 0x01 takes the write bits
// away (0666 becomes 0444, 0777 becomes 0555). Systems 3 and 19 keep a Unix mode in the upper 16
// bits. A trailing slash makes a folder by itself but leaves the permissions to the attributes,
// hence 0666 for "d/" with 0x20.
INSTANTIATE_TEST_SUITE_P(
    Systems, EntryModeTest,
    ::testing::Values(ModeCase{"DOS file", entryOf(0, 0x20), false, 0666},
                      ModeCase{"DOS read-only file", entryOf(0, 0x21), false, 0444},
                      ModeCase{"NTFS read-only file", entryOf(11, 0x01), false, 0444},
                      ModeCase{"VFAT folder", entryOf(14, 0x10), true, 0777},
                      ModeCase{"DOS read-only folder", entryOf(0, 0x11), true, 0555},
                      ModeCase{"Unix file 0644", entryOf(3, 0100644u << 16), false, 0644},
                      ModeCase{"Unix file 0444", entryOf(3, 0100444u << 16), false, 0444},
                      ModeCase{"Unix folder", entryOf(3, 040750u << 16), true, 0750},
                      ModeCase{"macOS file", entryOf(19, 0100600u << 16), false, 0600},
                      ModeCase{"Unix symbolic link: a file, not executable", entryOf(3, 0120777u << 16), false, 0666},
                      ModeCase{"other system", entryOf(10, 0xffffffff), false, 0},
                      ModeCase{"other system, trailing slash", entryOf(10, 0, "d/"), true, 0},
                      ModeCase{"DOS file attributes, trailing slash", entryOf(0, 0x20, "d/"), true, 0666}),
    NamedByWhat());

constexpr std::int64_t someUnixTime = 1'500'000'000;  // 2017-07-14 02:40:00 UTC

// Four reserved bytes, then tag 1 with a size of 24 for three 8-byte times. Modification comes
// first; the other two stay zero, so reading the wrong one would show.
std::string ntfsField(std::uint64_t ticks) {
    return extraField(0x000a, littleEndian(0, 4) + littleEndian(1, 2) + littleEndian(24, 2) + littleEndian(ticks, 8) +
                                  littleEndian(0, 8) + littleEndian(0, 8));
}

struct TimeCase {
    const char* what;
    std::string extra;
    system_clock::time_point expected;
};

const system_clock::time_point dosTime = sys_days(2024y / June / 15) + 13h + 45min + 20s;
const system_clock::time_point unixTime = system_clock::time_point(seconds(someUnixTime));

class ModifiedTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ModifiedTimeTest, ComesFromAnExtraFieldOrTheDosTime) {
    // Must encode the same moment as dosTime: years count from 1980 (44 is 2024) and seconds go in
    // steps of two (10 is 20 s).
    const std::uint16_t dosDateField = (44 << 9) | (6 << 5) | 15;
    const std::uint16_t dosTimeField = (13 << 11) | (45 << 5) | 10;
    EXPECT_EQ(entryModifiedTime(GetParam().extra, dosDateField, dosTimeField), GetParam().expected) << GetParam().what;
}

// NTFS ticks are 100 ns long and start in 1601, 11'644'473'600 seconds before the Unix epoch, so 5
// extra ticks give 500 ns. In the extended timestamp, flag 1 announces a modification time and
// flag 2 does not. Fields that are cut short, claim more bytes than follow (200 against 5) or hold
// an unrepresentable time fall back to the MS-DOS time.
INSTANTIATE_TEST_SUITE_P(
    Fields, ModifiedTimeTest,
    ::testing::Values(
        TimeCase{"no extra field: DOS time as UTC", "", dosTime},
        TimeCase{"extended timestamp", extendedTimestampField(1, someUnixTime), unixTime},
        TimeCase{"extended timestamp without modification time", extendedTimestampField(2, 7), dosTime},
        TimeCase{"NTFS", ntfsField((someUnixTime + 11'644'473'600) * 10'000'000 + 5), unixTime + nanoseconds(500)},
        TimeCase{"PKWARE Unix", extraField(0x000d, littleEndian(1, 4) + littleEndian(someUnixTime, 4)), unixTime},
        TimeCase{"Info-ZIP Unix", extraField(0x5855, littleEndian(1, 4) + littleEndian(someUnixTime, 4)), unixTime},
        TimeCase{"unrelated field first", extraField(0xcafe, "xyz") + extendedTimestampField(1, someUnixTime),
                 unixTime},
        TimeCase{"the last timestamp field wins",
                 extraField(0x5855, littleEndian(1, 4) + littleEndian(5, 4)) + extendedTimestampField(1, someUnixTime),
                 unixTime},
        TimeCase{"truncated field", extraField(0x5455, "\x01\x02"), dosTime},
        TimeCase{"field longer than the extra data",
                 littleEndian(0x5455, 2) + littleEndian(200, 2) + "\x01\x02\x03\x04\x05", dosTime},
        TimeCase{"NTFS time beyond any clock", ntfsField(0xffffffffffffffffull), dosTime}),
    NamedByWhat());

TEST(DosTimeTest, ReadsFieldsAsUtcAndCarriesOverOutOfRangeOnes) {
    EXPECT_EQ(dosTimeAsUtc(0x21, 0), sys_days(1980y / January / 1));
    // Year 1 is 1981, and its month 0 is the month before January: December 1980.
    EXPECT_EQ(dosTimeAsUtc((1 << 9) | (0 << 5) | 1, 0), sys_days(1980y / December / 1));  // month 0
    // The largest valid date and time: year 127 is 2107, and 29 two-second steps are 58 s.
    EXPECT_EQ(dosTimeAsUtc((127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29),
              sys_days(2107y / December / 31) + 23h + 59min + 58s);
}

}  // namespace
