#include "transfer/entry_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/path_rules.h"
#include "support/case_name.h"
#include "transfer/unzip_bin_pattern.h"

namespace {

const bool windows = platform::pathSeparator == '\\';

// The paths of the tables below are written with '/'; Windows writes '\\'.
std::string withNativeSeparators(std::string path) {
    if (windows) std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// And an absolute folder starts with a drive there.
std::string native(const std::string& path) {
    return withNativeSeparators(windows && path.starts_with('/') ? "C:" + path : path);
}

struct CleanCase {
    const char* what;
    const char* path;
    const char* cleaned;
};

class CleanPathTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanPathTest, CleansLexically) {
    EXPECT_EQ(cleanPath(GetParam().path), withNativeSeparators(GetParam().cleaned));
}

INSTANTIATE_TEST_SUITE_P(Paths, CleanPathTest,
                         ::testing::Values(CleanCase{"clean already", "/m/a/b", "/m/a/b"},
                                           CleanCase{"repeated separators", "/m//a///b/", "/m/a/b"},
                                           CleanCase{"dot segments", "/m/./a/.", "/m/a"},
                                           CleanCase{"dot dot segment", "/m/a/../b", "/m/b"},
                                           CleanCase{"dot dot past the root", "/m/../../x", "/x"},
                                           CleanCase{"root parent", "/..", "/"},
                                           CleanCase{"relative dot dot kept", "a/../../b", "../b"},
                                           CleanCase{"empty", "", "."},
                                           CleanCase{"dot slash", "./", "."}),
                         NamedByWhat());

TEST(CleanPath, BackslashesSeparateOnlyOnWindows) {
    EXPECT_EQ(cleanPath("a\\..\\b"), windows ? "b" : "a\\..\\b");
}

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
    const std::string path = joinEntryPath(target, c.name);
    EXPECT_EQ(path, native(c.path));
    EXPECT_EQ(isInsideFolder(path, target), c.inside);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, JoinEntryPathTest,
    ::testing::Values(JoinCase{"file in a folder", "/m", "BDATASET/a.shp", "/m/BDATASET/a.shp", true},
                      JoinCase{"folder entry", "/m", "BCP/", "/m/BCP", true},
                      JoinCase{"target with separator", "/m/", "x", "/m/x", true},  // the target is cleaned for the test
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
    const std::string path = joinEntryPath(target, "x/../..\0"s);
    EXPECT_EQ(path, native("/m/..\0"s));
    EXPECT_FALSE(isInsideFolder(path, target));
    EXPECT_FALSE(isInsideFolder(joinEntryPath(target, "a\0b"s), target));
}

// One table for every platform: what the guard says of each entry name, here and on
// Windows, where '\\' separates too and some names do not stay what they say.
struct PlatformCase {
    const char* what;
    std::string name;
    bool insideOnPosix;
    bool insideOnWindows;
};

class PlatformEntryPathTest : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformEntryPathTest, FollowsThisPlatformsPathRules) {
    const std::string target = native("/MapData");
    const PlatformCase& c = GetParam();
    EXPECT_EQ(isInsideFolder(joinEntryPath(target, c.name), target), windows ? c.insideOnWindows : c.insideOnPosix)
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlatformEntryPathTest,
    ::testing::Values(PlatformCase{"plain", "BDATASET/roads.shp", true, true},
                      PlatformCase{"backslash separated", "BDATASET\\roads.shp", true, true},
                      PlatformCase{"backslash parent step", "..\\x", true, false},
                      PlatformCase{"backslash parent steps", "a\\..\\..\\x", true, false},
                      PlatformCase{"drive and slash", "C:/x", true, false},
                      PlatformCase{"drive relative", "C:x", true, false},
                      PlatformCase{"alternate data stream", "a/b.txt:stream", true, false},
                      PlatformCase{"device name", "CON", true, false},
                      PlatformCase{"device name with extension", "a/con.txt", true, false},
                      PlatformCase{"device name as folder", "lpt9/x", true, false},
                      PlatformCase{"device name with two extensions", "COM1.tar.gz", true, false},
                      PlatformCase{"COM0 is no device", "COM0", true, true},
                      PlatformCase{"longer than a device name", "CONSOLE", true, true},
                      PlatformCase{"NULL is no device", "NULL.txt", true, true},
                      PlatformCase{"trailing dot", "a./b", true, false},
                      PlatformCase{"trailing blank", "a /b", true, false},
                      PlatformCase{"inner dot", "a.b/c", true, true},
                      PlatformCase{"just within MAX_PATH", "d/" + std::string(240, 'x'), true, true},
                      PlatformCase{"past MAX_PATH", "d/" + std::string(250, 'x'), true, true},
                      PlatformCase{"far past MAX_PATH", "d/" + std::string(200, 'x') + "/" + std::string(200, 'y'),
                                   true, true}),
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
