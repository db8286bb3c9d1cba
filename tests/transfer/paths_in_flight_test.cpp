/*
 * Runs pathsAreTied over a table of path pairs. A row holds two expected answers, one for names
 * compared exactly and one for names compared without case, and platform::fileNamesIgnoreCase
 * picks which of them counts. The paths are turned to the native separator first, and each pair is
 * then asked in both orders, since a tie has no direction.
 */
#include "transfer/paths_in_flight.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/path_rules.h"
#include "support/case_name.h"

namespace {

struct TieCase {
    const char* what;
    const char* first;
    const char* second;
    bool tiedExactly;       // by a file system whose names keep their case (POSIX)
    bool tiedIgnoringCase;  // by one whose names ignore case in every script (Windows)
};

// Written with '/'; each case runs with the platform's own separator.
std::string withSeparators(std::string path) {
    for (char& c : path) {
        if (c == '/') c = platform::pathSeparator;
    }
    return path;
}

class PathsAreTiedTest : public ::testing::TestWithParam<TieCase> {};

TEST_P(PathsAreTiedTest, TiesTheSamePathAndFoldersOnTheWayAsTheFileSystemComparesThem) {
    const std::string first = withSeparators(GetParam().first);
    const std::string second = withSeparators(GetParam().second);
    const bool tied = platform::fileNamesIgnoreCase ? GetParam().tiedIgnoringCase : GetParam().tiedExactly;
    EXPECT_EQ(pathsAreTied(first, second), tied);
    // The folder rows put the shorter path first, so only this swapped call asks about "d/f/inner"
    // before "d/f".
    EXPECT_EQ(pathsAreTied(second, first), tied);
}

// A path ties with what lies below it only where a name ends: "d/f" ties with "d/f/inner", but not
// with "d/f2" or "d/fx/inner", which merely share its characters. Two paths tied exactly are tied
// ignoring case too, so no row may read true, false.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathsAreTiedTest,
    ::testing::Values(TieCase{"same path", "BCP/a.bcp", "BCP/a.bcp", true, true},
                      TieCase{"letters in another case", "BCP/A.bcp", "bcp/a.BCP", false, true},
                      TieCase{"accented letters in another case", "d/\xc3\x89t\xc3\xa9", "d/\xc3\xa9T\xc3\x89", false,
                              true},
                      TieCase{"greek letters in another case", "d/\xce\xa3\xce\xb1", "d/\xcf\x83\xce\x91", false, true},
                      TieCase{"cyrillic letters in another case", "\xd0\x94/f", "\xd0\xb4/f", false, true},
                      TieCase{"folder on the way in another case", "D/\xc3\x89", "d/\xc3\xa9/inner", false, true},
                      TieCase{"sharp s is not SS",
                              "d/stra\xc3\x9f"
                              "e",
                              "d/STRASSE", false, false},
                      TieCase{"other accent", "d/\xc3\xa9", "d/\xc3\xa8", false, false},
                      TieCase{"file on the way", "d/f", "d/f/inner", true, true},
                      TieCase{"file on the way far below", "d", "d/e/f/g", true, true},
                      TieCase{"siblings", "d/a", "d/b", false, false},
                      TieCase{"same prefix, other name", "d/f", "d/f2", false, false},
                      TieCase{"prefix of a name", "d/f", "d/fx/inner", false, false}),
    NamedByWhat());

}  // namespace
