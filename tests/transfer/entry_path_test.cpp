#include "transfer/entry_path.h"

#include <gtest/gtest.h>

#include "transfer/unzip_bin_pattern.h"

namespace {

struct CleanCase {
    const char* path;
    const char* cleaned;
};

class CleanPathTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanPathTest, CleansLexically) { EXPECT_EQ(cleanPath(GetParam().path), GetParam().cleaned); }

INSTANTIATE_TEST_SUITE_P(Paths, CleanPathTest,
                         ::testing::Values(CleanCase{"/m/a/b", "/m/a/b"}, CleanCase{"/m//a///b/", "/m/a/b"},
                                           CleanCase{"/m/./a/.", "/m/a"}, CleanCase{"/m/a/../b", "/m/b"},
                                           CleanCase{"/m/../../x", "/x"}, CleanCase{"/..", "/"},
                                           CleanCase{"a/../../b", "../b"}, CleanCase{"", "."},
                                           CleanCase{"./", "."}, CleanCase{"a\\..\\b", "a\\..\\b"}));

struct JoinCase {
    const char* target;
    const char* name;
    const char* path;
    bool inside;
};

class JoinEntryPathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinEntryPathTest, JoinsAndTestsAgainstTheTargetPlusSeparator) {
    const JoinCase& c = GetParam();
    const std::string path = joinEntryPath(c.target, c.name);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(isInsideFolder(path, c.target), c.inside);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, JoinEntryPathTest,
    ::testing::Values(JoinCase{"/m", "BDATASET/a.shp", "/m/BDATASET/a.shp", true},
                      JoinCase{"/m", "BCP/", "/m/BCP", true},
                      JoinCase{"/m/", "x", "/m/x", true},  // the target is cleaned for the test
                      JoinCase{"/m", "a/../b", "/m/b", true},
                      JoinCase{"/m", "../x", "/x", false},
                      JoinCase{"/m", "a/../../m2/x", "/m2/x", false},  // shares the prefix, not the folder
                      JoinCase{"/m", "./", "/m", false},               // the target itself
                      JoinCase{"/m", "/etc/passwd", "/m/etc/passwd", true},
                      JoinCase{"/m", "..\\x", "/m/..\\x", true},  // only '/' separates in entry names
                      JoinCase{"rel", "../rel/x", "rel/x", true}));

TEST(JoinEntryPath, APathHoldingANulIsNeverInside) {
    using namespace std::string_literals;
    // Cleaned, "x/../..\0" stays below /m; read up to the NUL it names /m's parent.
    const std::string path = joinEntryPath("/m", "x/../..\0"s);
    EXPECT_EQ(path, "/m/..\0"s);
    EXPECT_FALSE(isInsideFolder(path, "/m"));
    EXPECT_FALSE(isInsideFolder(joinEntryPath("/m", "a\0b"s), "/m"));
}

struct BinCase {
    const char* name;
    bool matches;
};

class BinPatternTest : public ::testing::TestWithParam<BinCase> {};

TEST_P(BinPatternTest, SearchesAnywhereCaseSensitively) {
    EXPECT_EQ(matchesBinPattern(GetParam().name), GetParam().matches) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, BinPatternTest,
                         ::testing::Values(BinCase{"BCP/ADDRESS_POINT.bcp", true}, BinCase{"BCP/INDEX_ALL.sql", true},
                                           BinCase{"BCP/ADDRESS_POINT.xml", true}, BinCase{"BCP/NAME.SQL", false},
                                           BinCase{"docs/mysql/readme.txt", true}, BinCase{"xmlfile", false},
                                           BinCase{"a\rsql", true}, BinCase{"a\nsql", false},
                                           BinCase{"sql", false}, BinCase{"BDATASET/roads.shp", false}));

}  // namespace
