/*
 * Checks the way an archive entry name takes: cleaned lexically, joined to a target folder, then
 * measured against that folder. Tables hold names with the expected path or verdict, and
 * parameterised tests run the rows through cleanPath, joinEntryPath and isInsideFolder. The
 * expected side is adapted to the platform at run time, by rewriting separators and adding a drive
 * or by choosing between two verdicts, so one source serves POSIX and Windows. The last table is
 * separate and covers matchesBinPattern, which looks at a name alone.
 */
#include "transfer/entry_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/fs/path_rules.h"
#include "support/case_name.h"
#include "transfer/unzip_bin_pattern.h"

namespace {

// A run-time constant rather than a preprocessor switch, so both branches are compiled on every
// platform.
const bool windows = platform::pathSeparator == '\\';

// The paths of the tables below are written with '/'; Windows writes '\\'.
std::string withNativeSeparators(std::string path) {
    if (windows) std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// And an absolute folder starts with a drive there.
std::string native(const std::string& path) {
    // On Windows "/m" becomes "C:\\m", while the relative "rel" gets no drive and stays relative,
    // which the cases with a relative target depend on. Elsewhere the path comes back unchanged.
    return withNativeSeparators(windows && path.starts_with('/') ? "C:" + path : path);
}

struct CleanCase {
    const char* what;
    const char* path;
    const char* cleaned;
};

class CleanPathTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanPathTest, CleansLexically) {
    // Only the separators are converted here. The input has no drive, so on Windows "/m//a///b/"
    // must give "\\m\\a\\b", not a path on C:.
    EXPECT_EQ(cleanPath(GetParam().path), withNativeSeparators(GetParam().cleaned));
}

// In "/m/../../x" the first ".." removes m and the second finds nothing above the root, so it is
// dropped and "/x" remains. A relative path has no such floor: "a/../../b" keeps the step that a
// cannot absorb and gives "../b". A path that cleans away to nothing becomes ".".
INSTANTIATE_TEST_SUITE_P(Paths, CleanPathTest,
                         ::testing::Values(CleanCase{"clean already", "/m/a/b", "/m/a/b"},
                                           CleanCase{"repeated separators", "/m//a///b/", "/m/a/b"},
                                           CleanCase{"dot segments", "/m/./a/.", "/m/a"},
                                           CleanCase{"dot dot segment", "/m/a/../b", "/m/b"},
                                           CleanCase{"dot dot past the root", "/m/../../x", "/x"},
                                           CleanCase{"root parent", "/..", "/"},
                                           CleanCase{"relative dot dot kept", "a/../../b", "../b"},
                                           CleanCase{"empty", "", "."}, CleanCase{"dot slash", "./", "."}),
                         NamedByWhat());

// On POSIX the backslash is an ordinary character, so the whole text is a single segment without
// any parent step in it.
TEST(CleanPath, BackslashesSeparateOnlyOnWindows) { EXPECT_EQ(cleanPath("a\\..\\b"), windows ? "b" : "a\\..\\b"); }

struct JoinCase {
    const char* what;
    const char* target;
    const char* name;
    const char* path;
    bool inside;
};

class JoinEntryPathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinEntryPathTest, JoinsAndTestsAgainstTheTargetPlusSeparator) {
    const JoinCase& c = GetParam();
    const std::string target = native(c.target);
    // The entry name goes in with its '/' unconverted, as archives store it, so on Windows the
    // join itself has to produce the native separators that the expected path has.
    const std::string path = joinEntryPath(target, c.name);
    EXPECT_EQ(path, native(c.path));
    EXPECT_EQ(isInsideFolder(path, target), c.inside);
}

// "a/../../m2/x" cleans to "/m2/x", which starts with "/m" but not with "/m/", so comparing
// without the separator would let the sibling through. The target itself lacks that separator as
// well and is not inside. An absolute name is appended below the target instead of replacing it:
// "/etc/passwd" lands at "/m/etc/passwd".
INSTANTIATE_TEST_SUITE_P(Entries, JoinEntryPathTest,
                         ::testing::Values(JoinCase{"file in a folder", "/m", "BDATASET/a.shp", "/m/BDATASET/a.shp",
                                                    true},
                                           JoinCase{"folder entry", "/m", "BCP/", "/m/BCP", true},
                                           JoinCase{"target with separator", "/m/", "x", "/m/x",
                                                    true},  // the target is cleaned for the test
                                           JoinCase{"dot dot inside", "/m", "a/../b", "/m/b", true},
                                           JoinCase{"dot dot outside", "/m", "../x", "/x", false},
                                           JoinCase{"sibling sharing the prefix", "/m", "a/../../m2/x", "/m2/x", false},
                                           JoinCase{"the target itself", "/m", "./", "/m", false},
                                           JoinCase{"absolute name", "/m", "/etc/passwd", "/m/etc/passwd", true},
                                           // a relative target is never a safe prefix: ".." would pass the comparison
                                           JoinCase{"relative target", "rel", "../rel/x", "rel/x", false},
                                           JoinCase{"parent as target", "..", "../x", "../../x", false}),
                         NamedByWhat());

TEST(JoinEntryPath, APathHoldingANulIsNeverInside) {
    using namespace std::string_literals;
    // Cleaned, "x/../..\0" stays below /m; read up to the NUL it names /m's parent.
    const std::string target = native("/m");
    // The s suffix keeps the NUL, which a plain literal would lose on conversion to std::string.
    // The last segment is then three characters, two dots and a NUL, so the cleaning does not take
    // it for a parent step. Only "x/.." cancels out, and "/m/..\0" remains.
    const std::string path = joinEntryPath(target, "x/../..\0"s);
    EXPECT_EQ(path, native("/m/..\0"s));
    EXPECT_FALSE(isInsideFolder(path, target));
    // No parent step here, so the NUL alone has to be enough for a refusal.
    EXPECT_FALSE(isInsideFolder(joinEntryPath(target, "a\0b"s), target));
}

// Windows roots that are more than a drive: the cleaning keeps them whole, and the guard
// measures entries against them as against "C:\\MapData".
struct WindowsRootCase {
    const char* what;
    // Targets and paths are spelled out in Windows form and used without native(), which would
    // prefix a drive to "//srv/maps/MapData" and so destroy the root under test.
    const char* target;
    const char* name;
    const char* path;
    bool inside;
};

class WindowsRootTest : public ::testing::TestWithParam<WindowsRootCase> {};

TEST_P(WindowsRootTest, KeepsTheRootWhole) {
    if (!windows) GTEST_SKIP() << "POSIX paths have one root";
    const WindowsRootCase& c = GetParam();
    const std::string path = joinEntryPath(c.target, c.name);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(isInsideFolder(path, c.target), c.inside);
    // Cleaning a cleaned path must change nothing. A root shortened or merged on the second pass
    // would show up here.
    EXPECT_EQ(cleanPath(path), path);
}

// Climbing stops at the root of the volume, which for a share is server plus share name. From
// "\\\\srv\\maps\\MapData" the name "../../other/x" loses MapData with its first step, the second
// has no effect, and the result is "\\\\srv\\maps\\other\\x": still on the same share, but outside
// the target. In the last three rows the path does begin with the target and is refused all the
// same, because of the target.
INSTANTIATE_TEST_SUITE_P(
    Roots, WindowsRootTest,
    ::testing::Values(
        WindowsRootCase{"long path drive", "\\\\?\\Z:\\MapData", "BDATASET/a.shp",
                        "\\\\?\\Z:\\MapData\\BDATASET\\a.shp", true},
        WindowsRootCase{"long path drive climbing out", "\\\\?\\Z:\\MapData", "../../x", "\\\\?\\Z:\\x", false},
        WindowsRootCase{"long path share", "\\\\?\\UNC\\srv\\maps\\MapData", "a", "\\\\?\\UNC\\srv\\maps\\MapData\\a",
                        true},
        WindowsRootCase{"long path share climbing out", "\\\\?\\UNC\\srv\\maps\\MapData", "../../../x",
                        "\\\\?\\UNC\\srv\\maps\\x", false},
        WindowsRootCase{"share", "\\\\srv\\maps\\MapData", "BCP\\a.bcp", "\\\\srv\\maps\\MapData\\BCP\\a.bcp", true},
        WindowsRootCase{"share climbing into another", "\\\\srv\\maps\\MapData", "../../other/x",
                        "\\\\srv\\maps\\other\\x", false},
        WindowsRootCase{"forward slashes", "//srv/maps/MapData", "a", "\\\\srv\\maps\\MapData\\a", true},
        WindowsRootCase{"drive root climbing", "C:\\MapData", "../../x", "C:\\x", false},
        // A target that names no whole volume is no safe prefix.
        WindowsRootCase{"server without share", "\\\\srv", "maps/x", "\\\\srv\\maps\\x", false},
        WindowsRootCase{"current drive's root", "\\MapData", "x", "\\MapData\\x", false},
        WindowsRootCase{"long path prefix alone", "\\\\?\\UNC", "srv/maps/x", "\\\\?\\UNC\\srv\\maps\\x", false}),
    NamedByWhat());

// One table for every platform: what the guard says of each entry name, here and on
// Windows, where '\\' separates too and some names do not stay what they say.
struct PlatformCase {
    const char* what;
    // A std::string and not a pointer, since the long names at the end of the table are built at
    // run time.
    std::string name;
    bool insideOnPosix;
    bool insideOnWindows;
};

class PlatformEntryPathTest : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformEntryPathTest, FollowsThisPlatformsPathRules) {
    const std::string target = native("/MapData");
    const PlatformCase& c = GetParam();
    // The joined path is not compared, only the verdict, so a row needs no expected path for
    // either platform.
    EXPECT_EQ(isInsideFolder(joinEntryPath(target, c.name), target), windows ? c.insideOnWindows : c.insideOnPosix)
        << c.name;
}

// The POSIX column is true throughout, since backslash, colon, tilde and device names mean nothing
// special there. On Windows a device name counts up to the first dot with blanks before it
// ignored, so "CON .txt" is refused but "C ON.txt" is not. A short name has at most eight
// characters and a three-character extension, which "tiles~1-of-the-county.dat" and "TILE~1.json"
// exceed. Length is no ground for refusal: "C:\\MapData\\d\\" has 13 characters, so 240 more make
// 253, below the MAX_PATH of 260, and 250 make 263, and both are inside.
INSTANTIATE_TEST_SUITE_P(
    Names, PlatformEntryPathTest,
    ::testing::Values(
        PlatformCase{"plain", "BDATASET/roads.shp", true, true},
        PlatformCase{"backslash separated", "BDATASET\\roads.shp", true, true},
        PlatformCase{"backslash parent step", "..\\x", true, false},
        PlatformCase{"backslash parent steps", "a\\..\\..\\x", true, false},
        PlatformCase{"drive and slash", "C:/x", true, false}, PlatformCase{"drive relative", "C:x", true, false},
        PlatformCase{"alternate data stream", "a/b.txt:stream", true, false},
        PlatformCase{"device name", "CON", true, false},
        PlatformCase{"device name with extension", "a/con.txt", true, false},
        PlatformCase{"device name as folder", "lpt9/x", true, false},
        PlatformCase{"device name with two extensions", "COM1.tar.gz", true, false},
        PlatformCase{"COM0 is no device", "COM0", true, true},
        PlatformCase{"device name, blank before the dot", "CON .txt", true, false},
        PlatformCase{"device name, blanks before the dot", "a/NUL  .dat", true, false},
        PlatformCase{"superscript one port", "COM\u00b9", true, false},
        PlatformCase{"superscript three printer", "lpt\u00b3.txt", true, false},
        PlatformCase{"superscript four is no port", "COM\u2074", true, true},
        PlatformCase{"blank inside is no device", "C ON.txt", true, true},
        PlatformCase{"short name form", "BDATASET/LONGFI~1.DAT", true, false},
        PlatformCase{"hashed short name form", "LONG~0S4.DAT", true, false},
        PlatformCase{"short name form of a folder", "TILES~12/a.dat", true, false},
        PlatformCase{"tilde in a long name", "tiles~1-of-the-county.dat", true, true},
        PlatformCase{"tilde with a long extension", "TILE~1.json", true, true},
        PlatformCase{"tilde at the end", "backup~", true, true},
        PlatformCase{"longer than a device name", "CONSOLE", true, true},
        PlatformCase{"NULL is no device", "NULL.txt", true, true}, PlatformCase{"trailing dot", "a./b", true, false},
        PlatformCase{"trailing blank", "a /b", true, false}, PlatformCase{"inner dot", "a.b/c", true, true},
        PlatformCase{"just within MAX_PATH", "d/" + std::string(240, 'x'), true, true},
        PlatformCase{"past MAX_PATH", "d/" + std::string(250, 'x'), true, true},
        PlatformCase{"far past MAX_PATH", "d/" + std::string(200, 'x') + "/" + std::string(200, 'y'), true, true}),
    NamedByWhat());

struct BinCase {
    const char* what;
    const char* name;
    bool matches;
};

class BinPatternTest : public ::testing::TestWithParam<BinCase> {};

TEST_P(BinPatternTest, SearchesAnywhereCaseSensitively) {
    EXPECT_EQ(matchesBinPattern(GetParam().name), GetParam().matches) << GetParam().name;
}

// One character other than a line feed must stand directly before the lower-case extension, and it
// need not be a dot: the y in "mysql" will do, as does a carriage return, while "sql" and
// "xmlfile" have nothing in front. The match may lie anywhere, so a folder name can supply it.
INSTANTIATE_TEST_SUITE_P(Names, BinPatternTest,
                         ::testing::Values(BinCase{"bcp file", "BCP/ADDRESS_POINT.bcp", true},
                                           BinCase{"sql file", "BCP/INDEX_ALL.sql", true},
                                           BinCase{"xml file", "BCP/ADDRESS_POINT.xml", true},
                                           BinCase{"upper case SQL", "BCP/NAME.SQL", false},
                                           BinCase{"sql inside a folder name", "docs/mysql/readme.txt", true},
                                           BinCase{"xml without a character before", "xmlfile", false},
                                           BinCase{"carriage return before sql", "a\rsql", true},
                                           BinCase{"line feed before sql", "a\nsql", false},
                                           BinCase{"sql alone", "sql", false},
                                           BinCase{"shape file", "BDATASET/roads.shp", false}),
                         NamedByWhat());

}  // namespace
