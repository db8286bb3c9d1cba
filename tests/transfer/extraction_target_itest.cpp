// Whether the extraction can use its target folder, asked before the current dataset is
// deleted.
#include "transfer/extraction_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

// The entries carry default details and differ in name alone, so nothing but the names and the
// target can decide the outcome.
ZipListing listingOf(const std::vector<std::string>& names) {
    ZipListing listing;
    for (const std::string& name : names) listing.add(ZipEntryInfo{}, name);
    return listing;
}

TEST(CheckExtractionTarget, TakesAnExistingFolderThatSomeEntryLandsIn) {
    TempFolder folder;
    const std::string map = folder / "MapData";
    writeTextFile(folder / "file", "");
    std::filesystem::create_directory(map);
    struct Case {
        const char* what;
        std::string target;
        std::vector<std::string> names;
        std::string failure;  // the start of its text; empty: no failure
    };
    // One entry that lands inside is enough: "../x" would end up beside MapData, yet
    // "BDATASET/roads.shp" carries the listing. An empty listing passes too, so the failure for no
    // entry landing inside needs at least one entry.
    const Case cases[] = {
        {"a dataset", map, {"BDATASET/", "BDATASET/roads.shp"}, ""},
        {"one entry inside among hostile ones", map, {"../x", "BDATASET/roads.shp"}, ""},
        {"no entries", map, {}, ""},
        {"a separator after the folder", map + "/", {"BDATASET/roads.shp"}, ""},
        {"every entry outside", map, {"../x", "../../y"}, "no entry of the archive would land inside the map folder"},
        {"a missing folder", folder / "missing", {"BDATASET/roads.shp"}, "the map folder "},
        {"a file", folder / "file", {"BDATASET/roads.shp"}, "the map folder "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MaybeFailure failure = checkExtractionTarget(listingOf(c.names), c.target);
        if (c.failure.empty()) {
            EXPECT_FALSE(failure) << failure->text();
        } else {
            // A missing failure ends the whole test here, since the next line reads its text.
            ASSERT_TRUE(failure);
            // Position 0 means the text starts with the expected words. What follows is left open,
            // as the temporary folder's path varies between runs.
            EXPECT_EQ(failure->text().find(c.failure), 0u) << failure->text();
        }
    }
}

}  // namespace
