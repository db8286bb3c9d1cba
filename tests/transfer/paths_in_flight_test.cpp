#include "transfer/paths_in_flight.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/path_rules.h"
#include "support/case_name.h"

namespace {

struct TieCase {
    const char* what;
    const char* first;
    const char* second;
    bool tied;
};

// Written with '/'; each case runs with the platform's own separator.
std::string withSeparators(std::string path) {
    for (char& c : path) {
        if (c == '/') c = platform::pathSeparator;
    }
    return path;
}

class PathsAreTiedTest : public ::testing::TestWithParam<TieCase> {};

TEST_P(PathsAreTiedTest, TiesTheSamePathAndFoldersOnTheWay) {
    const std::string first = withSeparators(GetParam().first);
    const std::string second = withSeparators(GetParam().second);
    EXPECT_EQ(pathsAreTied(first, second), GetParam().tied);
    EXPECT_EQ(pathsAreTied(second, first), GetParam().tied);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathsAreTiedTest,
                         ::testing::Values(TieCase{"same path", "BCP/a.bcp", "BCP/a.bcp", true},
                                           TieCase{"letters in another case", "BCP/A.bcp", "bcp/a.BCP", true},
                                           TieCase{"file on the way", "d/f", "d/f/inner", true},
                                           TieCase{"file on the way far below", "d", "d/e/f/g", true},
                                           TieCase{"siblings", "d/a", "d/b", false},
                                           TieCase{"same prefix, other name", "d/f", "d/f2", false},
                                           TieCase{"prefix of a name", "d/f", "d/fx/inner", false},
                                           TieCase{"accented letters not folded", "d/\xc3\x89", "d/\xc3\xa9", false}),
                         NamedByWhat());

}  // namespace
