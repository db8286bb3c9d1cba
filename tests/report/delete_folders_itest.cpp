/*
 * Runs DeleteFolders on real temporary folders and checks what is left on disk, what is logged and
 * what is returned. The fixture builds a map folder with entries to keep, entries to remove and,
 * where the system allows, links that lead outside. An entry that cannot be removed is expected in
 * the log while the call still succeeds; a map folder that cannot be opened is expected as the
 * returned failure.
 */
#include "report/delete_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "platform/fs/files.h"
#include "support/immutable_mark.h"
#include "support/log_capture.h"
#include "support/planted_links.h"
#include "support/script_program.h"
#include "support/system_texts.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Lists one level without descending; the set makes the comparison independent of the order in
// which the system lists entries.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A map folder as an install leaves it, with an open daily log.
class MapFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // LOGS_2024 is expected to go although LOGS stays, while IMAGERY_2024 is expected to stay
        // with its suffix.
        for (const char* folder : {"LOGS", "ADATASET", "BDATASET", "IMAGERY_2024", "TEMP", "BCP", "LOGS_2024"}) {
            fs::create_directory(map / folder);
        }
        Expected<platform::File> log =
            platform::File::open(map / "LOGS/2026-12-15.log", platform::OpenMode::appendReadWrite);
        ASSERT_TRUE(log) << log.failure().text();
        // The handle stays open as long as the fixture, so that a test can write through it after
        // the removal.
        dailyLog = std::move(*log);
        ASSERT_FALSE(dailyLog.writeAll("started\n"));

        writeTextFile(map / "ADATASET/streets.shp", "a");
        writeTextFile(map / "BDATASET/streets.shp", "b");
        writeTextFile(map / "IMAGERY_2024/tile.jpg", "i");
        fs::create_directory(map / "TEMP/nested");
        writeTextFile(map / "TEMP/BDATASET.zip", "zip");
        writeTextFile(map / "TEMP/nested/readonly.txt", "r");
        fs::permissions(map / "TEMP/nested/readonly.txt", fs::perms(0444));
        // On POSIX, removing a file needs write permission on its folder, not on the file, so for
        // an ordinary user this mode is the obstacle rather than the 0444 above.
        fs::permissions(map / "TEMP/nested", fs::perms(0555));
        writeTextFile(map / "BCP/STREET_RANGE.bin", "bin");
        writeTextFile(map / "readme.txt", "loose");

        // A link to a folder outside the map folder goes, but not what it points at (where
        // this system makes links).
        fs::create_directory(outside / "keepme");
        writeTextFile(outside / "keepme/data.txt", "mine");
        if (!systemMakesLinks()) return;
        plantFolderLink(outside / "keepme", map / "LINK");
        plantFolderLink(outside / "keepme", map / "TEMP/nested/deeper");
        plantFileLink(outside / "keepme/data.txt", map / "BCP/data.link");
    }

    TempFolder map;
    TempFolder outside;
    platform::File dailyLog;
};

TEST_F(MapFolder, RemovesAllButTheLogsDatasetsAndImagery) {
    LogCapture log;
    EXPECT_FALSE(DeleteFolders(map.path()));

    EXPECT_EQ(namesIn(map.path()), (std::set<std::string>{"LOGS", "ADATASET", "BDATASET", "IMAGERY_2024"}));
    EXPECT_TRUE(pathExists(map / "LOGS/2026-12-15.log"));
    EXPECT_TRUE(pathExists(map / "BDATASET/streets.shp"));
    EXPECT_TRUE(pathExists(map / "IMAGERY_2024/tile.jpg"));
    EXPECT_EQ(readTextFile(outside / "keepme/data.txt"), "mine");
    // Writing through the old handle and then reading by path shows that the log is still the same
    // file, not one removed and made again.
    EXPECT_FALSE(dailyLog.writeAll("still open\n"));
    EXPECT_EQ(readTextFile(map / "LOGS/2026-12-15.log"), "started\nstill open\n");
    EXPECT_TRUE(log.messages().empty()) << log.text();
}

TEST_F(MapFolder, LogsAFailedRemovalAndCarriesOnWithTheOthers) {
    if (const std::optional<std::string> why = whyLinuxToolsCannotRun()) GTEST_SKIP() << *why;
    writeTextFile(map / "TEMP/held.bin", "held");
    // An immutable file cannot be unlinked even by root, so the removal fails whichever user runs
    // the test.
    ImmutableMark held(map / "TEMP/held.bin");
    if (!held.marked()) GTEST_SKIP() << "this file system cannot mark a file immutable (chattr +i)";

    LogCapture log;
    EXPECT_FALSE(DeleteFolders(map.path()));

    // TEMP is partly removed: only the file that could not go is left of it.
    EXPECT_EQ(namesIn(map.path()), (std::set<std::string>{"LOGS", "ADATASET", "BDATASET", "IMAGERY_2024", "TEMP"}));
    EXPECT_EQ(namesIn(map / "TEMP"), std::set<std::string>{"held.bin"});
    // One message for the file alone: TEMP, which has to stay because it is not empty, is not
    // reported as well.
    ASSERT_EQ(log.messages().size(), 1u) << log.text();
    EXPECT_EQ(log.messages()[0],
              "Error Removing unlinkat " + (map / "TEMP/held.bin") + ": Operation not permitted \r\n");
}

TEST(DeleteFoldersMapFolder, ThatCannotBeOpenedIsReturnedAndNothingIsRemoved) {
    TempFolder root;
    writeTextFile(root / "MapData", "a file where the map folder should be");
    // The expected texts carry a slash after the folder name that the argument lacks: "missing" is
    // reported as "missing/".
    const std::pair<std::string, std::string> cases[] = {
        {root / "missing", "open " + (root / "missing/") + ": " + systemText(SystemError::noSuchFile)},
        {root / "MapData", "open " + (root / "MapData/") + ": " + systemText(SystemError::notAFolder)},
    };
    for (const auto& [mapFolder, error] : cases) {
        MaybeFailure failure = DeleteFolders(mapFolder);
        ASSERT_TRUE(failure) << mapFolder;
        EXPECT_EQ(failure->text(), error);
    }
    EXPECT_EQ(readTextFile(root / "MapData"), "a file where the map folder should be");
}

}  // namespace
