#include "platform/fs/files.h"
#include "platform/fs/folder_trail.h"
#include "platform/fs/folders.h"
#include "platform/fs/removal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/immutable_mark.h"
#include "support/open_files.h"
#include "support/planted_links.h"
#include "support/reported_permissions.h"
#include "support/system_texts.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

unsigned permissionsOf(const std::string& path) { return static_cast<unsigned>(fs::status(path).permissions()); }

// A map folder with every kind of thing that must not be written through planted in it
// (a FIFO only where the system has them), and a folder outside that must stay as it is.
class PlantedMapFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (!systemMakesLinks()) GTEST_SKIP() << "this system makes no symbolic links here";
        writeTextFile(outside / "victim", "mine");
        fs::permissions(outside / "victim", fs::perms(0600));
        plantFolderLink(outside.path(), map / "IMAGERY");
        plantFileLink(outside / "victim", map / "data.txt");
        plantFileLink(outside / "created-through-link", map / "dangling");
        if (systemHasFifos()) plantFifo(map / "fifo");
        fs::create_directory(map / "folder");
        writeTextFile(map / "plain", "a file");
        victimTime = fs::last_write_time(outside / "victim");
    }
    void TearDown() override {
        if (IsSkipped()) return;
        EXPECT_EQ(readTextFile(outside / "victim"), "mine");
        EXPECT_EQ(permissionsOf(outside / "victim"), reportedFilePermissions(0600));
        EXPECT_EQ(fs::last_write_time(outside / "victim"), victimTime);
        EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
    }

    TempFolder map;
    TempFolder outside;
    fs::file_time_type victimTime;
};

TEST_F(PlantedMapFolder, CreatingAFileBelowRefusesEverythingButARegularFile) {
    std::vector<std::pair<std::string, std::string>> cases = {
        {"IMAGERY/x", "open " + (map / "IMAGERY") + ": a link, not followed"},
        {"data.txt", "open " + (map / "data.txt") + ": a link, not followed"},
        {"dangling", "open " + (map / "dangling") + ": a link, not followed"},
        {"folder", "open " + (map / "folder") + ": " + systemText(SystemError::isAFolder)},
        {"plain/x", "open " + (map / "plain") + ": " + systemText(SystemError::notAFolder)},
        {"missing/x", "open " + (map / "missing") + ": " + systemText(SystemError::noSuchFile)},
        {"a/../x", "open " + (map / "a/../x") + ": " + systemText(SystemError::badName)},
    };
    if (systemHasFifos()) cases.emplace_back("fifo", "open " + (map / "fifo") + ": not a regular file");  // no hang
    for (const auto& [relative, text] : cases) {
        Expected<platform::File> file = platform::File::createBelow(map.path(), nativePath(relative), 0644);
        ASSERT_FALSE(file) << relative;
        EXPECT_EQ(file.failure().text(), text);
    }
}

TEST_F(PlantedMapFolder, ATrailWritesOnlyIntoTheFoldersItHoldsAndRefusesWhatIsPlantedLater) {
    platform::FolderTrail trail(map.path());
    ASSERT_TRUE(trail.createFile(nativePath("folder/first"), 0644));
    // A link planted in a folder the trail holds is refused like any other.
    plantFileLink(outside / "victim", map / "folder/link");
    Expected<platform::File> file = trail.createFile(nativePath("folder/link"), 0644);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.failure().text(), "open " + (map / "folder/link") + ": a link, not followed");
    // A held folder is that folder wherever it goes: swapped for a link, the next file
    // still goes into it, not through the link. (Windows refuses to move a held folder.)
    std::error_code held;
    fs::rename(map / "folder", map / "moved", held);
    if (held) return;
    plantFolderLink(outside.path(), map / "folder");
    ASSERT_TRUE(trail.createFile(nativePath("folder/second"), 0644));
    EXPECT_TRUE(pathExists(map / "moved/second"));
    // Once the trail has left it, the way is walked again and the link refused.
    ASSERT_TRUE(trail.createFile("top", 0644));
    file = trail.createFile(nativePath("folder/third"), 0644);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.failure().text(), "open " + (map / "folder") + ": a link, not followed");
}

TEST(HardLinkedFile, IsNeitherOpenedForWritingNorTruncatedNorChanged) {
    if (!systemMakesHardLinks()) GTEST_SKIP() << "this system makes no hard links here";
    TempFolder map;
    TempFolder outside;
    writeTextFile(outside / "victim", "mine");
    fs::permissions(outside / "victim", fs::perms(0600));
    const auto victimTime = fs::last_write_time(outside / "victim");
    fs::create_directory(map / "BCP");
    plantHardLink(outside / "victim", map / "BCP/a.sql");
    const std::string refused = "open " + (map / "BCP/a.sql") + ": a hard link, not written through";

    Expected<platform::File> below = platform::File::createBelow(map.path(), nativePath("BCP/a.sql"), 0444);
    ASSERT_FALSE(below);
    EXPECT_EQ(below.failure().text(), refused);
    using platform::OpenMode;
    for (OpenMode mode :
         {OpenMode::appendReadWrite, OpenMode::createTruncateReadWrite, OpenMode::createTruncateWriteOnly}) {
        Expected<platform::File> file = platform::File::open(map / "BCP/a.sql", mode);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.failure().text(), refused);
    }
    EXPECT_TRUE(platform::File::open(map / "BCP/a.sql", OpenMode::readOnly));  // reading changes nothing
    EXPECT_EQ(readTextFile(outside / "victim"), "mine");
    EXPECT_EQ(permissionsOf(outside / "victim"), reportedFilePermissions(0600));
    EXPECT_EQ(fs::last_write_time(outside / "victim"), victimTime);
}

TEST(FolderTrail, HoldsFewFoldersOpenAtAnyDepth) {
    TempFolder map;
    platform::FolderTrail trail(map.path());
    std::string relative = "d";
    const std::optional<long> before = openFileCount();
    for (int level = 0; level < 100; ++level, relative += platform::pathSeparator + std::string("d")) {
        ASSERT_FALSE(trail.makeFolders(relative, 0755)) << level;
        const Expected<platform::PathStatus> status = trail.query(relative);
        ASSERT_TRUE(status && status->isFolder) << level;
    }
    Expected<platform::File> file = trail.createFile(relative, 0644);
    ASSERT_TRUE(file) << file.failure().text();
    ASSERT_FALSE(file->writeAll("deep"));
    ASSERT_FALSE(file->close());
    // Back to the top and down again: what the trail no longer holds is walked again.
    ASSERT_TRUE(trail.createFile("top", 0644));
    ASSERT_TRUE(trail.createFile(relative, 0644));
    const std::optional<long> after = openFileCount();
    if (!before || !after) GTEST_SKIP() << "this system does not list the files a process has open";
    EXPECT_LE(*after - *before, 32);
}

TEST_F(PlantedMapFolder, FoldersBelowAreNeitherMadeNorQueriedThroughALink) {
    enum class Found { exists, notFound, failed };
    const std::pair<std::string, Found> queries[] = {
        {"IMAGERY", Found::exists},     {"IMAGERY/sub", Found::failed}, {"data.txt", Found::exists},
        {"missing/x", Found::notFound}, {"plain/x", Found::failed},     {"folder", Found::exists},
    };
    for (const auto& [relative, expected] : queries) {
        const Expected<platform::PathStatus> status = platform::queryPathBelow(map.path(), nativePath(relative));
        const Found found = status ? Found::exists : status.failure().isNotFound() ? Found::notFound : Found::failed;
        EXPECT_EQ(found, expected) << relative;
        EXPECT_EQ(status && status->isFolder, relative == "folder") << relative;
    }

    MaybeFailure failure = platform::makeFoldersBelow(map.path(), nativePath("IMAGERY/sub/deeper"), 0755);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), "open " + (map / "IMAGERY") + ": a link, not followed");
    failure = platform::makeFoldersBelow(map.path(), "dangling", 0755);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), "mkdir " + (map / "dangling") + ": " + systemText(SystemError::alreadyExists));
    EXPECT_FALSE(platform::makeFoldersBelow(map.path(), nativePath("folder/new/deeper"), 0755));
    EXPECT_TRUE(fs::is_directory(map / "folder/new/deeper"));
}

TEST_F(PlantedMapFolder, OpeningByPathNeverWritesThroughALinkNorWaitsForAFifo) {
    using platform::OpenMode;
    for (OpenMode mode :
         {OpenMode::appendReadWrite, OpenMode::createTruncateReadWrite, OpenMode::createTruncateWriteOnly}) {
        Expected<platform::File> file = platform::File::open(map / "data.txt", mode);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.failure().text(), "open " + (map / "data.txt") + ": a link, not followed");
    }
    for (OpenMode mode : {OpenMode::readOnly, OpenMode::appendReadWrite}) {
        if (!systemHasFifos()) break;
        Expected<platform::File> file = platform::File::open(map / "fifo", mode);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.failure().text(), "open " + (map / "fifo") + ": not a regular file");
    }
    // Reading follows a link: the archive may be one.
    Expected<platform::File> read = platform::File::open(map / "data.txt", OpenMode::readOnly);
    EXPECT_TRUE(read);
}

TEST(NameKind, OnlyARegularFileOfOneNameIsASoleFile) {
    using platform::NameKind;
    TempFolder folder;
    writeTextFile(folder / "plain", "a file");
    fs::create_directory(folder / "folder");
    std::vector<std::pair<std::string, NameKind>> cases = {
        {"plain", NameKind::soleFile}, {"folder", NameKind::other}, {"missing", NameKind::none}};
    if (systemMakesLinks()) {
        plantFileLink(folder / "plain", folder / "file-link");
        plantFileLink(folder / "gone", folder / "dangling");
        plantFolderLink(folder / "folder", folder / "folder-link");
        cases.insert(cases.end(), {{"file-link", NameKind::linkOrHardLink},
                                   {"dangling", NameKind::linkOrHardLink},
                                   {"folder-link", NameKind::linkOrHardLink}});
    }
    if (systemMakesHardLinks()) {
        writeTextFile(folder / "shared", "two names");
        plantHardLink(folder / "shared", folder / "other-name");
        cases.emplace_back("shared", NameKind::linkOrHardLink);
    }
    if (systemHasFifos()) {
        plantFifo(folder / "fifo");
        cases.emplace_back("fifo", NameKind::other);
    }
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::nameKind(folder / name), kind);
    }
}

TEST_F(PlantedMapFolder, RemovalTakesTheLinksNotWhatTheyPointTo) {
    plantFolderLink(outside.path(), map / "folder/inner");
    for (const char* name : {"IMAGERY", "data.txt", "dangling", "fifo", "folder"}) {
        if (std::string(name) == "fifo" && !systemHasFifos()) continue;
        EXPECT_FALSE(platform::removeAll(map / name)) << name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(map / name))) << name;
    }
    EXPECT_FALSE(platform::removeAll(map / "gone"));
}

TEST(FileBelow, TakesModeAndTimesOnTheOpenFileAndTruncatesOnlyARegularFile) {
    TempFolder map;
    fs::create_directory(map / "BCP");
    writeTextFile(map / "BCP/a.sql", "old content, longer");
    Expected<platform::File> file = platform::File::createBelow(map.path(), nativePath("BCP/a.sql"), 0644);
    ASSERT_TRUE(file) << file.failure().text();
    ASSERT_FALSE(file->writeAll("new"));
    const std::chrono::system_clock::time_point when{std::chrono::seconds(1'500'000'000)};
    EXPECT_FALSE(file->setPermissions(0440));
    EXPECT_FALSE(file->setTimes(when, when));
    EXPECT_FALSE(file->close());
    EXPECT_EQ(readTextFile(map / "BCP/a.sql"), "new");
    EXPECT_EQ(permissionsOf(map / "BCP/a.sql"), reportedFilePermissions(0440));
    EXPECT_EQ(fs::last_write_time(map / "BCP/a.sql"), fs::file_time_type::clock::from_sys(when));
}

// Code that takes "nothing there" for done (removal, a query before a download) must
// never take another fault for it.
TEST(FileSystemFailure, TellsNothingThereApartFromEveryOtherFault) {
    TempFolder map;
    fs::create_directory(map / "folder");
    writeTextFile(map / "sealed.txt", "kept");
    const ImmutableMark sealed(map / "sealed.txt");
    const auto openFailure = [](const std::string& path, platform::OpenMode mode) {
        Expected<platform::File> file = platform::File::open(path, mode);
        EXPECT_FALSE(file) << path;
        return file ? Failure("opened") : file.failure();
    };
    const auto queryFailure = [](const std::string& path) {
        Expected<platform::PathStatus> status = platform::queryPath(path);
        EXPECT_FALSE(status) << path;
        return status ? Failure("found") : status.failure();
    };
    struct Case {
        const char* fault;
        Failure failure;
        bool notFound;
    };
    std::vector<Case> cases = {
        {"a missing file", openFailure(map / "missing.txt", platform::OpenMode::readOnly), true},
        {"a missing folder on the way", queryFailure(map / nativePath("missing/x.txt")), true},
        {"a folder in the file's place", openFailure(map / "folder", platform::OpenMode::createTruncateWriteOnly),
         false},
    };
    if (sealed.marked()) {
        cases.push_back({"a file that may not be written",
                         openFailure(map / "sealed.txt", platform::OpenMode::appendReadWrite), false});
    }
    for (const Case& each : cases) EXPECT_EQ(each.failure.isNotFound(), each.notFound) << each.fault;
    EXPECT_NE(cases.front().failure.systemCode, 0u) << "a failed system call keeps its code";
}

TEST(FileNotOpen, FailsEveryOperationNamingItsPath) {
    platform::File file = platform::File::unopened("/map/BCP/a.sql");
    const std::chrono::system_clock::time_point when{};
    const std::string suffix = " /map/BCP/a.sql: " + systemText(SystemError::notOpen);
    EXPECT_EQ(file.writeAll("x")->text(), "write" + suffix);
    EXPECT_EQ(file.setPermissions(0644)->text(), "chmod" + suffix);
    EXPECT_EQ(file.setTimes(when, when)->text(), "chtimes" + suffix);
    EXPECT_EQ(file.close()->text(), "close" + suffix);
}

}  // namespace
