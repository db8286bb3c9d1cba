// The extraction's tie between two paths against the file system itself: two names are
// tied exactly when a file made under one is found under the other.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "support/temp_folder.h"
#include "transfer/paths_in_flight.h"

namespace {

TEST(PathsAreTied, ExactlyWhenTheFileSystemFindsOneNameUnderTheOther) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"A.bcp", "a.BCP"},
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89"},                // Été, éTÉ
        {"\xce\xa3\xce\xb1", "\xcf\x83\xce\x91"},                  // Σα, σΑ
        {"\xd0\x94\xd0\xbe\xd0\xbc", "\xd0\xb4\xd0\x9e\xd0\x9c"},  // Дом, дОМ
        {"\xc3\xa9", "\xc3\xa8"},                                  // é, è
        {"stra\xc3\x9f" "e", "STRASSE"},                           // straße
    };
    for (const auto& [made, asked] : names) {
        SCOPED_TRACE(made + " / " + asked);
        TempFolder folder;
        Expected<platform::File> file =
            platform::File::open(folder / made, platform::OpenMode::createTruncateWriteOnly, 0644);
        ASSERT_TRUE(file) << file.failure().text();
        const bool found = platform::queryPath(folder / asked).kind == platform::PathQuery::Kind::exists;
        EXPECT_EQ(pathsAreTied(made, asked), found);
    }
}

}  // namespace
