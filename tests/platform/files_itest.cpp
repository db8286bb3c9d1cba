#include "platform/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A map folder with every kind of thing that must not be written through planted in it,
// and a folder outside that must stay as it is.
class PlantedMapFolder : public ::testing::Test {
protected:
    void SetUp() override {
        writeTextFile(outside / "victim", "mine");
        fs::permissions(outside / "victim", fs::perms(0600));
        fs::create_directory_symlink(outside.path(), map / "IMAGERY");
        fs::create_symlink(outside / "victim", map / "data.txt");
        fs::create_symlink(outside / "created-through-link", map / "dangling");
        ASSERT_EQ(std::system(("mkfifo '" + (map / "fifo") + "'").c_str()), 0);
        fs::create_directory(map / "folder");
        writeTextFile(map / "plain", "a file");
    }
    void TearDown() override {
        EXPECT_EQ(readTextFile(outside / "victim"), "mine");
        EXPECT_EQ(fs::status(outside / "victim").permissions(), fs::perms(0600));
        EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
    }

    TempFolder map;
    TempFolder outside;
};

TEST_F(PlantedMapFolder, CreatingAFileBelowRefusesEverythingButARegularFile) {
    const std::pair<std::string, std::string> cases[] = {
        {"IMAGERY/x", "open " + (map / "IMAGERY") + ": a link, not followed"},
        {"data.txt", "open " + (map / "data.txt") + ": a link, not followed"},
        {"dangling", "open " + (map / "dangling") + ": a link, not followed"},
        {"fifo", "open " + (map / "fifo") + ": not a regular file"},  // and no hang
        {"folder", "open " + (map / "folder") + ": Is a directory"},
        {"plain/x", "open " + (map / "plain") + ": Not a directory"},
        {"missing/x", "open " + (map / "missing") + ": No such file or directory"},
        {"a/../x", "open " + (map / "a/../x") + ": Invalid argument"},
    };
    for (const auto& [relative, text] : cases) {
        Expected<platform::File> file = platform::File::createBelow(map.path(), relative, 0644);
        ASSERT_FALSE(file) << relative;
        EXPECT_EQ(file.failure().text(), text);
    }
}

TEST_F(PlantedMapFolder, FoldersBelowAreNeitherMadeNorQueriedThroughALink) {
    using Kind = platform::PathQuery::Kind;
    const std::pair<std::string, Kind> queries[] = {
        {"IMAGERY", Kind::exists}, {"IMAGERY/sub", Kind::failed}, {"data.txt", Kind::exists},
        {"missing/x", Kind::notFound}, {"plain/x", Kind::failed}, {"folder", Kind::exists},
    };
    for (const auto& [relative, kind] : queries) {
        const platform::PathQuery query = platform::queryPathBelow(map.path(), relative);
        EXPECT_EQ(query.kind, kind) << relative;
        EXPECT_EQ(query.status.isFolder, relative == "folder") << relative;
    }

    MaybeFailure failure = platform::makeFoldersBelow(map.path(), "IMAGERY/sub/deeper", 0755);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), "open " + (map / "IMAGERY") + ": a link, not followed");
    failure = platform::makeFoldersBelow(map.path(), "dangling", 0755);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), "mkdir " + (map / "dangling") + ": File exists");
    EXPECT_FALSE(platform::makeFoldersBelow(map.path(), "folder/new/deeper", 0755));
    EXPECT_TRUE(fs::is_directory(map / "folder/new/deeper"));
}

TEST_F(PlantedMapFolder, OpeningByPathNeverWritesThroughALinkNorWaitsForAFifo) {
    using platform::OpenMode;
    for (OpenMode mode : {OpenMode::appendReadWrite, OpenMode::createTruncateReadWrite,
                          OpenMode::createTruncateWriteOnly}) {
        Expected<platform::File> file = platform::File::open(map / "data.txt", mode);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.failure().text(), "open " + (map / "data.txt") + ": a link, not followed");
    }
    for (OpenMode mode : {OpenMode::readOnly, OpenMode::appendReadWrite}) {
        Expected<platform::File> file = platform::File::open(map / "fifo", mode);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.failure().text(), "open " + (map / "fifo") + ": not a regular file");
    }
    // Reading follows a link: the archive may be one.
    Expected<platform::File> read = platform::File::open(map / "data.txt", OpenMode::readOnly);
    EXPECT_TRUE(read);
}

TEST_F(PlantedMapFolder, RemovalTakesTheLinksNotWhatTheyPointTo) {
    fs::create_directory_symlink(outside.path(), map / "folder/inner");
    for (const char* name : {"IMAGERY", "data.txt", "dangling", "fifo", "folder"}) {
        EXPECT_FALSE(platform::removeAll(map / name)) << name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(map / name))) << name;
    }
    EXPECT_FALSE(platform::removeAll(map / "gone"));
}

TEST(FileBelow, TakesModeAndTimesOnTheOpenFileAndTruncatesOnlyARegularFile) {
    TempFolder map;
    fs::create_directory(map / "BCP");
    writeTextFile(map / "BCP/a.sql", "old content, longer");
    Expected<platform::File> file = platform::File::createBelow(map.path(), "BCP/a.sql", 0644);
    ASSERT_TRUE(file) << file.failure().text();
    ASSERT_FALSE(file->writeAll("new"));
    const std::chrono::system_clock::time_point when{std::chrono::seconds(1'500'000'000)};
    EXPECT_FALSE(file->setPermissions(0440));
    EXPECT_FALSE(file->setTimes(when, when));
    EXPECT_FALSE(file->close());
    EXPECT_EQ(readTextFile(map / "BCP/a.sql"), "new");
    EXPECT_EQ(fs::status(map / "BCP/a.sql").permissions(), fs::perms(0440));
    EXPECT_EQ(fs::last_write_time(map / "BCP/a.sql"), fs::file_time_type::clock::from_sys(when));
}

TEST(FileNotOpen, FailsEveryOperationNamingItsPath) {
    platform::File file("/map/BCP/a.sql");
    const std::chrono::system_clock::time_point when{};
    const std::string suffix = " /map/BCP/a.sql: Invalid argument";
    EXPECT_EQ(file.writeAll("x")->text(), "write" + suffix);
    EXPECT_EQ(file.setPermissions(0644)->text(), "chmod" + suffix);
    EXPECT_EQ(file.setTimes(when, when)->text(), "chtimes" + suffix);
    EXPECT_EQ(file.close()->text(), "close" + suffix);
}

}  // namespace
