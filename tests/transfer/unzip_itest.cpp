#include "transfer/unzip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/wait_group.h"
#include "platform/fs/files.h"
#include "progress/progress_bar.h"
#include "support/immutable_mark.h"
#include "support/planted_links.h"
#include "support/reported_permissions.h"
#include "support/system_texts.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"
#include "transfer/unzip_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

unsigned permissionsOf(const std::string& path) { return static_cast<unsigned>(fs::status(path).permissions()) & 0777; }

system_clock::time_point modifiedTimeOf(const std::string& path) {
    return time_point_cast<system_clock::duration>(fs::file_time_type::clock::to_sys(fs::last_write_time(path)));
}

std::size_t countOf(const std::vector<std::string>& log, const std::string& message) {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), message));
}

class UnzipTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string archive = folder / "dataset.zip";
    std::string target = folder / "MapData";
    UnzipRun result;

    void SetUp() override { fs::create_directory(target); }
    std::string at(const std::string& relative) const { return joinPath(target, relative); }
    void extract(const std::vector<ZipWriterEntry>& entries, unsigned workers = 0) {
        writeZip(archive, entries);
        result.run(archive, target, workers);
    }
};

TEST_F(UnzipTest, ExtractsFoldersAndFilesWithModesAndTimes) {
    ZipWriterEntry roads = unixFile("BDATASET/roads.shp", std::string(300000, 'r'), 0640);
    roads.extra = extendedTimestampField(1, 1'500'000'000);
    ZipWriterEntry other = unixFile("BDATASET/other", "o");
    other.versionMadeBy = (10 << 8) | 20;
    extract({unixFolder("BDATASET/"), unixFolder("BCP/"), roads, dosFile("BCP/INDEX_ALL.sql", "go", 0x21),
             unixFile("BCP/ADDRESS_POINT.bcp", "1,2", 0444), other});

    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(result.log, (std::vector<std::string>{"Unzip Started\r\n", "Unzip Complete\r\n"}));
    EXPECT_EQ(readTextFile(at("BDATASET/roads.shp")), roads.data);
    EXPECT_EQ(readTextFile(at("BCP/INDEX_ALL.sql")), "go");
    EXPECT_EQ(permissionsOf(at("BDATASET/roads.shp")), reportedFilePermissions(0640));
    EXPECT_EQ(permissionsOf(at("BCP/INDEX_ALL.sql")), reportedFilePermissions(0444));  // DOS read-only
    EXPECT_EQ(permissionsOf(at("BCP/ADDRESS_POINT.bcp")), reportedFilePermissions(0444));
    EXPECT_EQ(permissionsOf(at("BDATASET/other")), reportedFilePermissions(0));  // another creating system
    EXPECT_EQ(modifiedTimeOf(at("BDATASET/roads.shp")), system_clock::time_point(seconds(1'500'000'000)));
    EXPECT_EQ(modifiedTimeOf(at("BCP/INDEX_ALL.sql")), sys_days(2024y / June / 15) + 13h + 45min + 20s);
    EXPECT_EQ(result.bar.totals(), std::vector<std::int64_t>{6});
    EXPECT_EQ(result.bar.completeFlags(), std::vector<bool>{false});
    EXPECT_EQ(result.bar.increments(), std::vector<std::int64_t>(6, 1));
    EXPECT_TRUE(result.binReady.given());
}

TEST_F(UnzipTest, RefusesEntriesThatLeaveTheTargetFolder) {
    fs::create_directory(folder / "MapData2");
    extract({unixFile("../outside.txt", "x"), unixFile("../MapData2/x", "x"), unixFolder("./"),
             unixFile("a/../../up.sql", "x"), unixFile("inside.txt", "ok")});

    EXPECT_EQ(result.errors, 4);
    for (const std::string& path : {folder / "outside.txt", folder / "MapData2/x", target, folder / "up.sql"}) {
        EXPECT_EQ(countOf(result.log, path + ": illegal file path\r\n"), 1u) << path;
    }
    EXPECT_FALSE(pathExists(folder / "outside.txt"));
    EXPECT_FALSE(pathExists(folder / "MapData2/x"));
    EXPECT_EQ(readTextFile(at("inside.txt")), "ok");
    EXPECT_EQ(result.bar.increments().size(), 5u);
    EXPECT_FALSE(result.binReady.given());  // its only bin file was refused
    EXPECT_EQ(result.log.back(), "Unzip Complete\r\n");
}

TEST_F(UnzipTest, ControlCharactersOfNamesAreEscapedInTheLog) {
    fs::create_directory(at("BCP"));
    // A folder where the file should go; Windows refuses such a name itself, which fails
    // the file's opening just the same.
    std::error_code refused;
    fs::create_directory(at("BCP/x\x1b[2J.sql"), refused);
    extract(
        {unixFile("../a\r\n2024/06/15 13:45:20 Install Complete\r\n", "x"), unixFile("BCP/x\x1b[2J.sql", "select 1;")});

    ASSERT_EQ(result.log.size(), 4u);  // started, illegal path, the failed file entry, complete
    EXPECT_EQ(result.log[1], folder / "a\\r\\n2024/06/15 13:45:20 Install Complete\\r\\n: illegal file path\r\n");
    EXPECT_TRUE(result.log[2].starts_with("Error opening target: ")) << result.log[2];
    EXPECT_NE(result.log[2].find(", " + at("BCP/x\\x1b[2J.sql") + "; Error copying file: "), std::string::npos)
        << result.log[2];
    for (const std::string& message : result.log) {
        EXPECT_EQ(message.find('\x1b'), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    }
}

TEST_F(UnzipTest, LeavesAnExistingFolderAsItIsAndPassesAStatusItCannotRead) {
    fs::create_directory(at("BDATASET"));
    fs::permissions(at("BDATASET"), fs::perms(0700));
    writeTextFile(at("plain"), "a file where a folder's parent should be");
    // The status of plain/sub fails with something other than "does not exist".
    extract({unixFolder("BDATASET/", 0755), unixFile("BDATASET/a", "a"), unixFolder("plain/sub/")});
    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(result.log.back(), "Unzip Complete\r\n");
    EXPECT_EQ(permissionsOf(at("BDATASET")), reportedFolderPermissions(0700));
    EXPECT_EQ(readTextFile(at("BDATASET/a")), "a");
}

TEST_F(UnzipTest, NewFoldersKeepTheirOwnerAccess) {
    // A folder the owner could not enter would fail every entry below it for any other
    // user than root; folders take the entry's permissions plus the owner's.
    extract({unixFolder("locked/", 0), unixFolder("shared/", 0750), unixFile("locked/a", "a")});
    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(permissionsOf(at("locked")), reportedFolderPermissions(0700));
    EXPECT_EQ(permissionsOf(at("shared")), reportedFolderPermissions(0750));
    EXPECT_EQ(readTextFile(at("locked/a")), "a");
}

TEST_F(UnzipTest, FileWithoutItsFolderIsOneLogEntryOfThreeErrorsAndStillCountsAsABinFile) {
    extract({unixFile("NOFOLDER/x.sql", "select 1;"), unixFile("after.txt", "after")});

    // The target cannot be opened, so copying and closing find no file; permissions and
    // times, which go on the open file, are not set.
    EXPECT_EQ(result.log, (std::vector<std::string>{
                              "Unzip Started\r\n",
                              unopenedTargetEntry("open " + at("NOFOLDER") + ": " + systemText(SystemError::noSuchFile),
                                                  at("NOFOLDER/x.sql")),
                              "Unzip Complete\r\n",
                          }));
    EXPECT_EQ(result.errors, 3);
    EXPECT_TRUE(result.binReady.given());
    EXPECT_EQ(readTextFile(at("after.txt")), "after");
}

TEST_F(UnzipTest, WhatOneFailingEntryLogsIsBoundedHoweverLongItsName) {
    const std::string longName(60 * 1024, 'n');
    extract({unixFile("NOFOLDER/" + longName + ".sql", "x"), unixFile("../" + longName, "x")});
    ASSERT_EQ(result.log.size(), 4u) << result.log.size();  // started, one entry each, complete
    for (const std::string& message : {result.log[1], result.log[2]}) {
        EXPECT_LT(message.size(), 4096u) << message.substr(0, 200);
        EXPECT_NE(message.find("\u2026"), std::string::npos) << message.substr(0, 200);
    }
    EXPECT_TRUE(result.log[1].starts_with("Error opening target: ")) << result.log[1].substr(0, 200);
    EXPECT_TRUE(result.log[2].ends_with(longName.substr(0, 100) + ": illegal file path\r\n"));
    EXPECT_EQ(result.errors, 3 + 1);
}

TEST_F(UnzipTest, OverwritesAnExistingFileAndFailsOnAFolderInItsPlace) {
    writeTextFile(at("old.txt"), "old content that is longer");
    fs::create_directory(at("taken.txt"));
    extract({unixFile("old.txt", "new"), unixFile("taken.txt", "t")});
    EXPECT_EQ(readTextFile(at("old.txt")), "new");
    EXPECT_EQ(countOf(result.log, unopenedTargetEntry("open: " + systemText(SystemError::isAFolder), at("taken.txt"))),
              1u);
    EXPECT_EQ(result.errors, 3);
}

TEST_F(UnzipTest, WithoutBinFilesSignalsBeforeTheFirstEntry) {
    extract({unixFolder("BDATASET/"), unixFile("BDATASET/a.shp", "a"), unixFile("BDATASET/b.dbf", "b")});
    EXPECT_EQ(result.bar.signalGivenAtIncrement(), (std::vector<bool>{true, true, true}));
}

TEST_F(UnzipTest, EmptyArchiveSignalsAndCompletes) {
    extract({});
    EXPECT_TRUE(result.binReady.given());
    EXPECT_EQ(result.bar.totals(), std::vector<std::int64_t>{0});
    EXPECT_EQ(result.bar.completeFlags(), std::vector<bool>{true});  // the bar shows it finished
    EXPECT_TRUE(result.bar.increments().empty());
    EXPECT_EQ(result.log, (std::vector<std::string>{"Unzip Started\r\n", "Unzip Complete\r\n"}));
    EXPECT_EQ(result.errors, 0);
}

// A bar that notes at each increment whether the bins-ready signal has come, and holds
// the increment number `holdAt` back until it comes (a minute at most).
class HoldingBar final : public ProgressBar {
public:
    HoldingBar(const OneShotSignal& binReady, std::size_t holdAt) : binReady_(binReady), holdAt_(holdAt) {}

    void setTotal(std::int64_t, bool) override {}
    void increment(std::int64_t) override {
        given_.push_back(binReady_.given());
        if (given_.size() != holdAt_) return;
        // Polled, not waited for: a signal that never comes must not hold the worker for good.
        const auto deadline = steady_clock::now() + minutes(1);
        while (!binReady_.given() && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
        cameWhileHeld_ = binReady_.given();
    }
    void abort(bool) override {}

    // Called on the one worker only; read once the extraction has returned.
    const std::vector<bool>& givenAtIncrement() const { return given_; }
    bool cameWhileHeld() const { return cameWhileHeld_; }

private:
    const OneShotSignal& binReady_;
    const std::size_t holdAt_;
    std::vector<bool> given_;
    bool cameWhileHeld_ = false;
};

TEST_F(UnzipTest, SignalsRightAfterTheLastBinFileWithMoreEntriesBehind) {
    std::vector<ZipWriterEntry> entries{unixFolder("BCP/"), unixFile("BCP/a.sql", "a"), unixFile("BCP/b.bcp", "b"),
                                        unixFile("BCP/c.xml", "c")};
    for (int i = 0; i < 20; ++i) entries.push_back(unixFile("map" + std::to_string(i) + ".shp", "m"));
    writeZip(archive, entries);
    // The install task starts the database stage at the signal: every bin file must be
    // complete by then.
    OneShotSignal binReady;
    std::string seenAtSignal;
    std::thread database([&] {
        binReady.wait();
        for (const char* name : {"BCP/a.sql", "BCP/b.bcp", "BCP/c.xml"}) seenAtSignal += readTextFile(at(name));
    });
    // The entry right after the last bin file is held back as it begins: the signal comes
    // without it, and without the entries behind it.
    HoldingBar bar(binReady, /*holdAt=*/5);
    ErrorTally errors;
    errors.put(0);
    WaitGroup wg;
    wg.add(1);
    Unzip(openedArchive(archive), target, bar, wg, binReady, errors, /*workers=*/1);
    database.join();

    EXPECT_EQ(errors.take(), 0);
    const std::vector<bool>& given = bar.givenAtIncrement();
    ASSERT_EQ(given.size(), entries.size());
    EXPECT_FALSE(given[3]);  // the increment of the last bin file comes before its steps
    EXPECT_TRUE(bar.cameWhileHeld());
    EXPECT_EQ(seenAtSignal, "abc");
}

TEST_F(UnzipTest, OpenFilesDoNotGrowWithTheNumberOfEntries) {
    std::vector<ZipWriterEntry> entries{unixFolder("d/")};
    for (int i = 0; i < 300; ++i) entries.push_back(unixFile("d/f" + std::to_string(i), std::string(5000, 'x')));
    // Each worker holds at most its one target file open at a time, besides the folders
    // of its trail (the map folder and d), which it opens during the first entries it
    // writes; each closer holds one file, and as many wait for them in the queue. The
    // count is read while files are opened and closed, so one listing may see a closed
    // file and its successor both: twice that bounds it, and a leak of one file per entry
    // (three hundred here) still stands far above it.
    constexpr unsigned workers = 3;
    extract(entries, workers);
    const std::vector<std::optional<long>> open = result.bar.openFilesAtIncrement();
    ASSERT_EQ(open.size(), entries.size());
    if (!open.front()) GTEST_SKIP() << "this system does not list the files a process has open";
    EXPECT_LE(**std::max_element(open.begin() + 1, open.end()) - **std::min_element(open.begin() + 1, open.end()),
              long{2 * (workers * 3 + 2 * fileClosers)});
}

TEST_F(UnzipTest, FolderMatchingTheBinPatternKeepsTheSignalBack) {
    extract({unixFolder("scripts.sql/"), unixFile("scripts.sql/a.sql", "a")});
    EXPECT_EQ(result.errors, 0);
    EXPECT_FALSE(result.binReady.given());
    EXPECT_TRUE(result.waitGroupReleased);
}

TEST_F(UnzipTest, DamagedEntriesAreLoggedCountedAndPassed) {
    ZipWriterEntry corrupt = unixFile("BCP/a.sql", std::string(100000, 'c'));
    corrupt.badCrc = true;
    fs::create_directory(at("BCP"));
    extract({corrupt, unixFile("last.txt", "l")});

    EXPECT_EQ(result.errors, 1);
    EXPECT_EQ(countOf(result.log, "Error copying file: zip: checksum error, BCP/a.sql\r\n"), 1u);
    EXPECT_EQ(readTextFile(at("BCP/a.sql")), corrupt.data);  // what was written stays
    EXPECT_TRUE(result.binReady.given());                    // it still counts as done
    EXPECT_EQ(readTextFile(at("last.txt")), "l");
}

TEST_F(UnzipTest, ArchiveThatDoesNotReadWholeEndsTheExtraction) {
    writeTextFile(folder / "text.zip", "no archive");
    const std::string whole = buildZip({unixFile("a.sql", "select 1;")});
    writeTextFile(folder / "cut.zip", whole.substr(0, whole.size() - 10));
    ZipWriterEntry unsupported = unixFile("b.bcp", "new");
    unsupported.method = 99;
    writeZip(folder / "method.zip", {unixFile("a.sql", "select 1;"), unsupported});
    for (const std::string& path : {folder / "text.zip", folder / "cut.zip", folder / "method.zip"}) {
        UnzipRun run;
        run.run(path, target);
        EXPECT_EQ(run.errors, 1) << path;
        ASSERT_EQ(run.log.size(), 2u) << path;
        EXPECT_EQ(run.log[0], "Unzip Started\r\n");
        EXPECT_TRUE(run.log[1].starts_with("Error opening " + path + ": ")) << run.log[1];
        EXPECT_TRUE(run.log[1].ends_with("\r\n"));
        EXPECT_FALSE(run.binReady.given());
        EXPECT_TRUE(run.bar.totals().empty());
    }
}

TEST_F(UnzipTest, FolderThatCannotBeCreatedEndsTheExtraction) {
    fs::create_directory(at("held"));
    const ImmutableMark held(at("held"));
    if (!held.marked()) GTEST_SKIP() << "this file system cannot mark a folder immutable (chattr +i)";
    extract({unixFolder("held/sub/"), unixFile("later.sql", "x")});

    EXPECT_EQ(result.errors, 1);
    ASSERT_EQ(result.log.size(), 2u);
    // The path is named once: the failure's own mention of it is left out.
    EXPECT_EQ(result.log[1], "Error creating " + at("held/sub") + ": mkdir: Operation not permitted\n");
    EXPECT_FALSE(pathExists(at("later.sql")));
    EXPECT_FALSE(result.binReady.given());
    EXPECT_EQ(result.bar.increments().size(), 1u);
}

TEST_F(UnzipTest, NothingIsWrittenChangedOrCreatedThroughALinkOrAFifo) {
    if (!systemMakesLinks()) GTEST_SKIP() << "this system makes no symbolic links here";
    TempFolder outside;
    writeTextFile(outside / "victim", "mine");
    fs::permissions(outside / "victim", fs::perms(0600));
    const auto victimTime = fs::last_write_time(outside / "victim");
    // IMAGERY outlasts the clean-up, so a link planted there stays from one install to the next.
    plantFolderLink(outside.path(), at("IMAGERY"));
    plantFileLink(outside / "victim", at("roads.shp"));
    plantFileLink(outside / "new", at("dangling.shp"));
    // Each path with what follows "open" in its log entry: the path itself is named once.
    const std::string imagery = at("IMAGERY");
    std::vector<std::pair<std::string, std::string>> refused = {
        {at("IMAGERY/tile.jpg"), " " + imagery + ": a link, not followed"},
        {at("roads.shp"), ": a link, not followed"},
        {at("dangling.shp"), ": a link, not followed"},
    };
    if (systemHasFifos()) {
        plantFifo(at("BCP.sql"));
        refused.emplace_back(at("BCP.sql"), ": not a regular file");
    }
    extract({unixFolder("IMAGERY/"), unixFolder("IMAGERY/tiles/"), unixFile("IMAGERY/tile.jpg", "x", 0666),
             unixFile("roads.shp", "x", 0777), unixFile("dangling.shp", "x"), unixFile("BCP.sql", "x"),
             unixFile("after.txt", "after")});

    EXPECT_EQ(readTextFile(outside / "victim"), "mine");
    EXPECT_EQ(permissionsOf(outside / "victim"), reportedFilePermissions(0600));
    EXPECT_EQ(fs::last_write_time(outside / "victim"), victimTime);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
    for (const auto& [path, why] : refused) {
        EXPECT_EQ(countOf(result.log, unopenedTargetEntry("open" + why, path)), 1u) << path;
    }
    // Each refused target fails its copy and its close as well.
    EXPECT_EQ(result.errors, static_cast<int>(refused.size()) * 3);
    EXPECT_TRUE(result.binReady.given());
    EXPECT_EQ(readTextFile(at("after.txt")), "after");
}

TEST_F(UnzipTest, PermissionsAreMaskedWithTheUmask) {
    const unsigned mask = platform::fileCreationMask();
    ZipWriterEntry link = unixFile("link", "target/of/link");
    link.externalAttributes = 0120777u << 16;
    extract({dosFile("dos.txt", "d"), unixFile("run.sh", "r", 0777), link, unixFolder("open/", 0777)});

    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(permissionsOf(at("dos.txt")), reportedFilePermissions(0666u & ~mask));
    EXPECT_EQ(permissionsOf(at("run.sh")), reportedFilePermissions(0777u & ~mask));
    EXPECT_EQ(permissionsOf(at("link")), reportedFilePermissions(0666u & ~mask));  // a regular file, never executable
    EXPECT_EQ(readTextFile(at("link")), "target/of/link");
    EXPECT_EQ(permissionsOf(at("open")), reportedFolderPermissions((0777u & ~mask) | 0700u));
}

}  // namespace
