/*
 * Checks the names, URLs and paths derived from the build settings. The tests build their settings
 * through settingsWith, which completes the environment prefix before anything is derived, and
 * compare folders through inMapFolder, so the same expectations hold with either path separator. A
 * table covers package, version and environment, and two further tests cover the encoding of the
 * entity tag and the fixed paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "installer/settings.h"
#include "platform/fs/path_rules.h"

namespace {

// A map folder as this system writes one.
const std::string mapFolder = platform::pathSeparator == '\\' ? "C:\\MapData" : "/var/lib/MapData";

// `relative` below the map folder, its '/' in this system's separator.
std::string inMapFolder(std::string relative) {
    // `relative` is a copy, so it can be changed in place. "TEMP/" becomes "C:\MapData\TEMP\"
    // where the separator is a backslash; a trailing separator is kept.
    std::replace(relative.begin(), relative.end(), '/', platform::pathSeparator);
    return mapFolder + platform::pathSeparator + relative;
}

BuildSettings settingsWith(std::string pkg, std::string ver, std::string env) {
    // The values go in by position: the map folder fourth, then the blob, download and status
    // endpoints, then the key. Swapping two endpoints would still compile, but the URL checks
    // would fail.
    BuildSettings settings{std::move(pkg),         std::move(ver),        std::move(env),           mapFolder,
                           "https://blob.example", "https://cdn.example", "https://status.example", "key"};
    completeEnvironmentPrefix(settings);
    return settings;
}

}  // namespace

TEST(DerivedNames, FollowTheBuildSettings) {
    // The environment gets a '/' after it without a look at its end: "test" gives
    // "mapfiles/test/", "test/" gives "mapfiles/test//", and an empty one adds nothing. An empty
    // version leaves "DATASET" and "GISSQL_DATASET_" with nothing in its place.
    struct Case {
        const char* pkg;
        const char* ver;
        const char* env;
        const char* archive;
        const char* blobUrl;
        const char* downloadUrl;
        const char* datasetDB;
        const char* datasetFolder;  // below the map folder
        // The match is case-sensitive: "mobile" is not mobile, though the archive name keeps its
        // lower case.
        bool mobile;
    } cases[] = {
        {"MOBILE", "B", "", "BDATASET_MOBILE.zip", "https://blob.example/mapfiles/BDATASET_MOBILE.zip",
         "https://cdn.example/mapfiles/BDATASET_MOBILE.zip?eTag=0x1", "GISSQL_DATASET_B", "BDATASET", true},
        {"MOBILE", "B", "test", "BDATASET_MOBILE.zip", "https://blob.example/mapfiles/test/BDATASET_MOBILE.zip",
         "https://cdn.example/mapfiles/test/BDATASET_MOBILE.zip?eTag=0x1", "GISSQL_DATASET_B", "BDATASET", true},
        {"MOBILE", "B", "test/", "BDATASET_MOBILE.zip", "https://blob.example/mapfiles/test//BDATASET_MOBILE.zip",
         "https://cdn.example/mapfiles/test//BDATASET_MOBILE.zip?eTag=0x1", "GISSQL_DATASET_B", "BDATASET", true},
        {"MOBILE", "A", "", "ADATASET_MOBILE.zip", "https://blob.example/mapfiles/ADATASET_MOBILE.zip",
         "https://cdn.example/mapfiles/ADATASET_MOBILE.zip?eTag=0x1", "GISSQL_DATASET_A", "ADATASET", true},
        {"mobile", "B", "", "BDATASET_mobile.zip", "https://blob.example/mapfiles/BDATASET_mobile.zip",
         "https://cdn.example/mapfiles/BDATASET_mobile.zip?eTag=0x1", "GISSQL_DATASET_B", "BDATASET", false},
        {"MOBILE", "", "", "DATASET_MOBILE.zip", "https://blob.example/mapfiles/DATASET_MOBILE.zip",
         "https://cdn.example/mapfiles/DATASET_MOBILE.zip?eTag=0x1", "GISSQL_DATASET_", "DATASET", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pkg) + "/" + c.ver + "/" + c.env);
        const BuildSettings settings = settingsWith(c.pkg, c.ver, c.env);
        const std::string archive = archiveName(settings);
        EXPECT_EQ(archive, c.archive);
        EXPECT_EQ(blobUrl(settings, archive), c.blobUrl);
        EXPECT_EQ(downloadUrl(settings, archive, "0x1"), c.downloadUrl);
        EXPECT_EQ(datasetDatabase(settings), c.datasetDB);
        EXPECT_EQ(mapPaths(settings).datasetFolder, inMapFolder(c.datasetFolder));
        EXPECT_EQ(isMobile(settings), c.mobile);
    }
}

TEST(DerivedNames, TheDownloadUrlCarriesTheEntityTagAsOneQueryValue) {
    const BuildSettings settings = settingsWith("MOBILE", "B", "");
    const std::string prefix = "https://cdn.example/mapfiles/BDATASET_MOBILE.zip?eTag=";
    // Letters, digits and "-_.~" pass unchanged; other bytes become '%' and two upper-case hex
    // digits. Left as they are, '#' would start the fragment and '&' a second parameter. The last
    // tag is split into two literals because a hex escape takes in every hex digit that follows,
    // so the '2' would become part of "\x9b".
    const std::pair<std::string, std::string> cases[] = {
        {"0x8DC2A1B3C4D5E6F", "0x8DC2A1B3C4D5E6F"},
        {"a b", "a%20b"},
        {"x#y&eTag=evil", "x%23y%26eTag%3Devil"},
        {"W/\"1-_.~\"%", "W%2F%221-_.~%22%25"},
        {"\xc2\x9b"
         "2J\r\n",
         "%C2%9B2J%0D%0A"},
    };
    for (const auto& [eTag, query] : cases) {
        EXPECT_EQ(downloadUrl(settings, "BDATASET_MOBILE.zip", eTag), prefix + query) << eTag;
    }
}

TEST(DerivedNames, FixedPathsAndTheDailyLogNamedByTheStartDate) {
    const BuildSettings settings = settingsWith("MOBILE", "B", "");
    const MapPaths paths = mapPaths(settings);
    EXPECT_EQ(paths.target, mapFolder);
    EXPECT_EQ(paths.temp, inMapFolder("TEMP/"));
    EXPECT_EQ(paths.logFolder, inMapFolder("LOGS"));
    EXPECT_EQ(paths.bcpFolder, inMapFolder("BCP/"));
    // The temp path must end in a separator, because the archive name is appended to it directly;
    // the log folder has none.
    EXPECT_EQ(paths.temp + archiveName(settings), inMapFolder("TEMP/BDATASET_MOBILE.zip"));
    // One second before midnight still belongs to 5 March; month and day are padded to two digits.
    EXPECT_EQ(dailyLogPath(settings, platform::LocalTime{2024, 3, 5, 23, 59, 59}), inMapFolder("LOGS/2024-03-05.log"));
    EXPECT_EQ(statusUrl(settings.statusEndpoint), "https://status.example/api/apiPost");
    EXPECT_EQ(premiseTables.size() + gisTables.size(), 11u);
    // The first and last entries pin the order of the list as well as its content.
    EXPECT_EQ(gisTables.front(), "STREET_RANGE");
    EXPECT_EQ(gisTables.back(), "STREETTYPES");
}
