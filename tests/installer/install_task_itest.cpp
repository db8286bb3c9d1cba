// The install task end to end in-process: a real archive extracted into a map folder of
// the test's own, fake sqlcmd and bcp, a loopback server for the download and the status
// post, the log and the console captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/std_regex.h"
#include "installer/install_lock.h"
#include "installer/install_task_harness.h"
#include "support/immutable_mark.h"

namespace {

namespace fs = std::filesystem;

// Has no line ending because the log entry ends in "\r\n" and the console line in "\n".
const std::string zipFoundLocally = "Zip found locally, starting install";
const std::string binsMissing = "Bin files missing, GIS tables left unchanged\r\n";

bool endsWith(const std::string& text, const std::string& end) {
    // The size check comes first because the subtraction would wrap around for a text shorter than
    // the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The count is not adapted to the singular: one failure reads "There were 1 errors".
std::string failedInstallConsoleEnd(int errs) {
    return "There were " + std::to_string(errs) +
           " errors during install\r\nPlease Contact your System Administrator\n";
}

// The first argument of every bcp run, sorted.
std::vector<std::string> loadTargets(const InstallHarness& install) {
    std::vector<std::string> targets;
    // Repeated loads stay in the list, so comparing it with the expected one also catches a table
    // loaded twice. at(0) throws if a run had no arguments.
    for (const std::vector<std::string>& run : install.tools.runsOf("bcp")) targets.push_back(run.at(0));
    std::sort(targets.begin(), targets.end());
    return targets;
}

// Premise tables are loaded into their own database and GIS tables into the dataset database.
// Sorted like the recorded runs, because only the set of loads is compared, not their order.
std::vector<std::string> allElevenLoadTargets(const InstallHarness& install) {
    std::vector<std::string> targets;
    for (const std::string& table : premiseTables) targets.push_back(premiseHazardsDB + ".dbo." + table);
    for (const std::string& table : gisTables) targets.push_back(datasetDatabase(install.settings) + ".dbo." + table);
    std::sort(targets.begin(), targets.end());
    return targets;
}

// The last frame of the progress display (what follows its last line blanking) shows
// the line with `label` in its completed form, "done".
bool lastFrameShowsDone(const std::string& console, const std::string& label) {
    const std::string::size_type blanking = console.rfind("\x1b[J");
    // Without a blanking sequence the whole console text counts as the last frame.
    const std::string lastFrame = console.substr(blanking == std::string::npos ? 0 : blanking);
    // The frame begins with the escape sequence, whose last character is J, so a label right after
    // it is accepted as well as one at the start of a line. The label goes into the pattern
    // unescaped and must hold no special characters.
    return std::regex_search(lastFrame, std::regex("(^|\n|J)" + label + " +done *\n"));
}

}  // namespace

TEST(InstallTask, InstallsTheArchiveFoundInTheWorkingDirectory) {
    InstallHarness install;
    install.placeLocalArchive(datasetEntries());
    fs::create_directories(install.dataset());
    // A file the new archive does not contain, so it can only disappear if the old folder is
    // removed; extracting over it would leave it there.
    writeTextFile(install.dataset() + "/stale.txt", "old dataset");

    install.run();

    const std::vector<std::string> log = install.log.messages();
    const std::string body = install.expectedStatusBody("Completed");
    EXPECT_TRUE(
        inOrder(log, {"Starting Install - BDATASET_MOBILE.zip\r\n", zipFoundLocally + "\r\n", "Unzip Started\r\n",
                      "Dropping Indexes\r\n", "Rebuilding Indexes\r\n", "Sending to Azure: " + body + " \r\n",
                      "Azure Post Status: 200 OK \r\n", "Install Complete\r\n"}))
        << ::testing::PrintToString(log);
    // The index script waits for the extraction to return.
    EXPECT_TRUE(inOrder(log, {"Unzip Complete\r\n", "Rebuilding Indexes\r\n"}));
    for (const std::string& table : premiseTables) {
        // Checked for one table at a time, since the order in which the loads finish is not fixed.
        // Each must end between the two scripts.
        EXPECT_TRUE(inOrder(log, {"Dropping Indexes\r\n", "Copied Table " + table + "\r\n", "Rebuilding Indexes\r\n"}));
    }
    for (const std::string& table : gisTables) {
        EXPECT_TRUE(inOrder(log, {"Dropping Indexes\r\n", "Copied Table " + table + "\r\n", "Rebuilding Indexes\r\n"}));
    }
    EXPECT_EQ(countStartingWith(log, "Url: "), 0);
    // An empty request list shows that the local archive was used without contacting the server
    // for it.
    EXPECT_TRUE(install.server.requestsTo(install.archivePath).empty());

    EXPECT_EQ(loadTargets(install), allElevenLoadTargets(install));
    // Both scripts run against the dataset database.
    const std::vector<std::vector<std::string>> scriptRuns = install.tools.runsOf("sqlcmd");
    EXPECT_EQ(scriptRuns.size(), 2u);
    // Index 3 is the fourth argument, the database name. at() throws if the tool was called with
    // fewer arguments.
    for (const std::vector<std::string>& run : scriptRuns) EXPECT_EQ(run.at(3), datasetDatabase(install.settings));
    EXPECT_EQ(install.statusBodies(), std::vector<std::string>{body});
    // Two more than a build without the database stage shows.
    EXPECT_EQ(install.bars.size(), 4u);

    // The old dataset went before the new one came; the clean-up removed the BCP folder.
    EXPECT_FALSE(pathExists(install.dataset() + "/stale.txt"));
    EXPECT_EQ(readTextFile(install.map + "/" + InstallHarness::mapFileInArchive), "map data\n");
    EXPECT_FALSE(pathExists(install.map + "/BCP"));
    // The archive belongs to the user's working directory, so the clean-up must leave it there.
    EXPECT_TRUE(pathExists(install.work + "/" + install.archive));

    EXPECT_NE(install.console.find(zipFoundLocally + "\n"), std::string::npos);
    EXPECT_TRUE(lastFrameShowsDone(install.console, "SQL:")) << install.console;
    EXPECT_TRUE(endsWith(install.console, "Install Complete, you can close this window\n")) << install.console;
}

TEST(InstallTask, StartsTheLoadsAQuarterSecondApart) {
    InstallHarness install;
    install.placeLocalArchive(datasetEntries());

    install.run();

    // A loose lower bound only: a pause before each of the eleven starts.
    const long long truncateEnded = install.sqlcmdEnded("DROP_TRUNCATE_ALL.sql");
    const std::string db = datasetDatabase(install.settings);
    // The first premise table and the last GIS table mark the two ends of the start order.
    const long long firstStarted = install.bcpStarted(premiseHazardsDB + ".dbo." + premiseTables.front());
    const long long eleventhStarted = install.bcpStarted(db + ".dbo." + gisTables.back());
    // These checks guard the subtractions: a missing stamp reads as -1 and would let the lower
    // bounds pass.
    ASSERT_GT(truncateEnded, 0);
    ASSERT_GT(firstStarted, 0);
    ASSERT_GT(eleventhStarted, 0);
    EXPECT_GE(firstStarted - truncateEnded, 200'000'000LL);
    // Eleven pauses of 250 ms make 2.75 s, and the bound of 2.5 s leaves some slack; the first
    // load is likewise held to 200 ms instead of 250.
    EXPECT_GE(eleventhStarted - truncateEnded, 2'500'000'000LL);
    // The index script must finish after the last load has started, which ties the end of the
    // sequence to the loads as well.
    EXPECT_GT(install.sqlcmdEnded("INDEX_ALL.sql"), eleventhStarted);
}

TEST(InstallTask, DownloadsTheArchiveWhenTheWorkingDirectoryHasNone) {
    InstallHarness install;
    install.serveArchive(datasetEntries());

    install.run();

    const std::vector<std::string> log = install.log.messages();
    const std::string body = install.expectedStatusBody("Completed");
    EXPECT_TRUE(
        inOrder(log, {"Starting Install - BDATASET_MOBILE.zip\r\n", "Url: " + install.url + "\n",
                      "Download Started\r\n", "Download finished\r\n", "Unzip Started\r\n", "Dropping Indexes\r\n",
                      "Rebuilding Indexes\r\n", "Sending to Azure: " + body + " \r\n", "Install Complete\r\n"}))
        << ::testing::PrintToString(log);
    EXPECT_EQ(countStartingWith(log, zipFoundLocally), 0);
    // Asserted, because the next line indexes the first request. A count of one also shows that
    // the archive was fetched without a second attempt.
    ASSERT_EQ(install.server.requestsTo(install.archivePath).size(), 1u);
    EXPECT_EQ(install.server.requestsTo(install.archivePath)[0].method, "GET");

    EXPECT_EQ(loadTargets(install), allElevenLoadTargets(install));
    EXPECT_EQ(install.statusBodies(), std::vector<std::string>{body});
    EXPECT_EQ(readTextFile(install.map + "/" + InstallHarness::mapFileInArchive), "map data\n");
    // The download went to the temporary folder, which the clean-up removes; nothing
    // landed in the working directory.
    EXPECT_FALSE(pathExists(install.map + "/TEMP"));
    // Checks the folder itself rather than one file name, so a partial download under another name
    // would be noticed too.
    EXPECT_TRUE(fs::is_empty(install.work));

    EXPECT_EQ(install.console.find(zipFoundLocally), std::string::npos);
    EXPECT_NE(install.console.find("Files: downloading"), std::string::npos);
    EXPECT_TRUE(lastFrameShowsDone(install.console, "Files:")) << install.console;
    EXPECT_TRUE(lastFrameShowsDone(install.console, "SQL:")) << install.console;
    EXPECT_TRUE(endsWith(install.console, "Install Complete, you can close this window\n")) << install.console;
}

// Runs the whole install once per failure and compares the number of errors in four places: the
// log entry that shows the failure, the status post, the final log entry and the console.
TEST(InstallTask, CountsEachFailureOfTheDatabaseStageAndOfTheCleanUp) {
    struct Case {
        const char* name;
        std::string sqlcmdScript;  // the script whose run does `sqlcmdBehaviour`
        std::string sqlcmdBehaviour;
        std::string bcpBehaviour;
        int errs;
        std::string logPrefix;  // an entry that shows the failure
        int entriesWithPrefix;
    };
    // The index script lies in <map>/BCP/.
    const std::string moveMapAway =
        "map=$(dirname \"$(dirname \"$script\")\"); mv \"$map\" \"$map.moved\" && : > \"$map\"";
    // A tool that prints nothing is reported by its exit status, one that prints is reported by
    // its output. The echo's own newline then precedes the entry's "\r\n". The last two cases run
    // the same thing, which costs two errors, one for the clean-up and one for the flush, and each
    // case looks for one of the two entries.
    const Case cases[] = {
        {"truncate script fails", "DROP_TRUNCATE_ALL.sql", "exit 1", "echo '1 rows copied.'", 1,
         "Error Running Truncate Script on GIS: exit status 1\r\n", 1},
        {"every load fails", "", "", "echo 'Msg 4860, cannot bulk load'; exit 1", 11, "Error Copying Table ", 11},
        {"index script fails", "INDEX_ALL.sql", "echo 'Msg 1913, index exists'; exit 1", "echo '1 rows copied.'", 1,
         "Error Running INDEX Script on GIS: Msg 1913, index exists\n\r\n", 1},
        // The map folder becomes a file after the extraction has returned: the clean-up
        // cannot list it, nor can the flush that follows open it.
        {"clean-up fails", "INDEX_ALL.sql", moveMapAway, "echo '1 rows copied.'", 2, "Error Deleting Folders: ", 1},
        {"flush fails", "INDEX_ALL.sql", moveMapAway, "echo '1 rows copied.'", 2, "Error flushing the map folder: ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per case, so errors, log and tool records start empty.
        InstallHarness install;
        install.placeLocalArchive(datasetEntries());
        install.installSqlcmd(c.sqlcmdScript, c.sqlcmdBehaviour);
        install.installBcp(c.bcpBehaviour);

        install.run();

        const std::vector<std::string> log = install.log.messages();
        EXPECT_EQ(countStartingWith(log, c.logPrefix), c.entriesWithPrefix) << ::testing::PrintToString(log);
        // The loads run whatever became of the scripts.
        EXPECT_EQ(loadTargets(install), allElevenLoadTargets(install));
        // Not adapted to the singular either: one error gives "1 errors".
        const std::string status = std::to_string(c.errs) + " errors";
        EXPECT_EQ(install.statusBodies(), std::vector<std::string>{install.expectedStatusBody(status)});
        EXPECT_TRUE(inOrder(log, {"Install Complete: " + status + "\n"})) << ::testing::PrintToString(log);
        // The progress line ends as done even when the stage had errors; failures show in the
        // count, not here.
        EXPECT_TRUE(lastFrameShowsDone(install.console, "SQL:")) << install.console;
        EXPECT_TRUE(endsWith(install.console, failedInstallConsoleEnd(c.errs))) << install.console;
    }
}

TEST(InstallTask, LeavesTheTablesAloneWhenTheBinFilesNeverArrive) {
    struct Case {
        const char* name;
        std::function<void(InstallHarness&)> prepare;
        int errs;             // the extraction's own and one for the tables left unchanged
        std::string logPart;  // a part of the entry that shows the extraction's failure
    };
    // The inner function captures the entry by value, because the temporary passed in is gone by
    // the time the case is prepared.
    const auto withEntry = [](const ArchiveEntry& extra) {
        return [extra](InstallHarness& install) {
            std::vector<ArchiveEntry> entries = datasetEntries();
            // Index 3 is right after the BCP folder and its two scripts, so the extraction meets
            // the extra entry before the first table file.
            entries.insert(entries.begin() + 3, extra);
            install.placeLocalArchive(entries);
        };
    };
    // The illegal path costs one error for the extraction and one for the unchanged tables,
    // together 2. The folder entry raises no extraction error, so only the 1 for the tables
    // remains.
    const Case cases[] = {
        {"a bin file outside the map folder", withEntry({"../BCP/EXTRA.sql", "PRINT 'x'\r\n"}), 2,
         "/BCP/EXTRA.sql: illegal file path\r\n"},
        {"a folder named like a bin file", withEntry({"BCP/OLD.sql/", ""}), 1, binsMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallHarness install;
        c.prepare(install);

        install.run();

        const std::vector<std::string> log = install.log.messages();
        // Searches inside the entries, because the message begins with a full path that differs
        // from run to run.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& entry) { return entry.find(c.logPart) != std::string::npos; }),
                  1)
            << ::testing::PrintToString(log);
        EXPECT_EQ(countStartingWith(log, binsMissing), 1);
        EXPECT_EQ(countStartingWith(log, "Dropping Indexes"), 0);
        // No script may run at all: the truncate script would empty tables that no load could fill
        // again.
        EXPECT_TRUE(install.tools.runsOf("sqlcmd").empty());
        EXPECT_TRUE(install.tools.runsOf("bcp").empty());
        const std::string status = std::to_string(c.errs) + " errors";
        EXPECT_EQ(install.statusBodies(), std::vector<std::string>{install.expectedStatusBody(status)});
        EXPECT_TRUE(endsWith(install.console, failedInstallConsoleEnd(c.errs))) << install.console;
    }
}

TEST(InstallTask, ABuildOtherThanMobileHasNoDatabaseStage) {
    // The kind also goes into the archive name, so the log below shows BDATASET_mobile.zip.
    InstallHarness install("mobile");  // the package kind compares case-sensitively
    install.placeLocalArchive(datasetEntries());

    install.run();

    const std::vector<std::string> log = install.log.messages();
    // Two bars remain, against four in the build with the database stage.
    EXPECT_EQ(install.bars.size(), 2u);
    EXPECT_TRUE(install.tools.runsOf("sqlcmd").empty());
    EXPECT_TRUE(install.tools.runsOf("bcp").empty());
    EXPECT_EQ(countStartingWith(log, "Dropping Indexes"), 0);
    // The extraction has returned before the clean-up and the count.
    EXPECT_TRUE(inOrder(
        log, {"Starting Install - BDATASET_mobile.zip\r\n", "Unzip Complete\r\n",
              "Sending to Azure: " + install.expectedStatusBody("Completed") + " \r\n", "Install Complete\r\n"}))
        << ::testing::PrintToString(log);
    EXPECT_EQ(readTextFile(install.map + "/" + InstallHarness::mapFileInArchive), "map data\n");
    EXPECT_EQ(install.console.find("SQL:"), std::string::npos);
    EXPECT_TRUE(endsWith(install.console, "Install Complete, you can close this window\n")) << install.console;
}

// The archive has to prove readable before the old dataset is touched. Each case puts something
// unusable under the archive's name, so the task finds it locally and then fails to open it.
TEST(InstallTask, AnArchiveThatCannotBeReadStopsFatallyAndKeepsTheDataset) {
    struct Case {
        const char* name;
        const char* pkg;
        std::function<void(InstallHarness&)> prepare;
    };
    const Case cases[] = {
        {"no ZIP archive", "MOBILE",
         [](InstallHarness& install) { writeTextFile(install.work + "/" + install.archive, "not an archive"); }},
        {"a folder of the archive's name", "MOBILE",
         [](InstallHarness& install) { fs::create_directory(install.work + "/" + install.archive); }},
        {"no ZIP archive, a build without tables", "ROUTING",
         [](InstallHarness& install) { writeTextFile(install.work + "/" + install.archive, "not an archive"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallHarness install(c.pkg);
        fs::create_directories(install.dataset());
        // Its content is compared after the stop, which would reveal a dataset that was removed or
        // replaced.
        writeTextFile(install.dataset() + "/streets.txt", "current dataset");
        c.prepare(install);

        install.runUntilFatalStop();

        const std::vector<std::string> log = install.log.messages();
        // The harness waits for the stop signal by default, so the task must still be waiting when
        // the fatal stop is observed.
        EXPECT_FALSE(install.returnedBeforeStop);
        EXPECT_TRUE(inOrder(log, {zipFoundLocally + "\r\n"}));
        EXPECT_EQ(countStartingWith(log, "Error during install:\r\n\r\n "), 1) << ::testing::PrintToString(log);
        EXPECT_EQ(countStartingWith(log, "Unzip Started"), 0);
        EXPECT_EQ(readTextFile(install.dataset() + "/streets.txt"), "current dataset");
        EXPECT_TRUE(install.tools.runsOf("sqlcmd").empty());
        // A fatal stop ends the install before the status report, so the server receives no post.
        EXPECT_TRUE(install.statusBodies().empty());
    }
}

TEST(InstallTask, AFailedStatusReportIsOnlyLogged) {
    struct Case {
        const char* name;
        bool refused;  // else the endpoint answers 500
        std::string upload;
    };
    // The server's reply gives a fixed text. The reason for a refused connection comes from the
    // system, so only the start of that entry is compared.
    const Case cases[] = {
        {"server error", false, "Upload error: server error (500): temporary issue"},
        {"connection refused", true, "Upload error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallHarness install("ROUTING");
        if (c.refused) {
            // Changed before the run, which is when the harness reads the settings.
            install.settings.statusEndpoint = "http://127.0.0.1:" + std::to_string(refusedPort());
        } else {
            // Takes the place of the 200 reply that the harness sets up for the status post.
            install.server.serveFixed("/api/apiPost", 500, "busy");
        }
        install.placeLocalArchive(datasetEntries());

        install.run();

        const std::vector<std::string> log = install.log.messages();
        EXPECT_TRUE(inOrder(log, {"Sending to Azure: " + install.expectedStatusBody("Completed") + " \r\n"}));
        // Exactly one entry, so a failed report is not logged repeatedly.
        EXPECT_EQ(countStartingWith(log, c.upload), 1) << ::testing::PrintToString(log);
        // The install still counts as complete: the failed report adds no error to the status or
        // to the final message.
        EXPECT_TRUE(inOrder(log, {"Install Complete\r\n"}));
        EXPECT_TRUE(endsWith(install.console, "Install Complete, you can close this window\n")) << install.console;
    }
}

TEST(InstallTask, AnUndeletableDatasetFolderStopsFatallyBeforeTheExtraction) {
    InstallHarness install;
    install.placeLocalArchive(datasetEntries());
    fs::create_directories(install.dataset());
    writeTextFile(install.dataset() + "/streets.txt", "current dataset");
    // Neither renamed aside nor removed.
    const ImmutableMark mark(install.dataset());
    if (!mark.marked()) GTEST_SKIP() << "this file system cannot mark a folder immutable";

    install.runUntilFatalStop();

    const std::vector<std::string> log = install.log.messages();
    EXPECT_FALSE(install.returnedBeforeStop);
    EXPECT_TRUE(inOrder(log, {zipFoundLocally + "\r\n"}));
    // The fatal stop logs the failure; the stage adds no entry of its own after the room
    // check that comes before the deletion.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3].rfind("Disk space checked: ", 0), 0u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[log.size() - 2].rfind("Error during install:\r\n\r\n ", 0), 0u);
    // The failure has to name the dataset folder, so that the log tells which path could not be
    // moved.
    EXPECT_NE(log[log.size() - 2].find(install.dataset()), std::string::npos);
    EXPECT_EQ(countStartingWith(log, "Unzip Started"), 0);
    EXPECT_TRUE(install.tools.runsOf("sqlcmd").empty());
    EXPECT_TRUE(install.statusBodies().empty());
}

TEST(InstallTask, AMapFolderTheExtractionCannotUseStopsFatallyBeforeAnythingIsDeleted) {
    InstallHarness install;
    install.placeLocalArchive(datasetEntries());
    // The map folder is a file: nothing could be extracted into it.
    fs::remove_all(install.map);
    // With a file in place of the map folder the harness cannot open TEMP and passes no temporary
    // folder, which is enough here because the archive is local.
    writeTextFile(install.map, "not a folder");

    install.runUntilFatalStop();

    const std::vector<std::string> log = install.log.messages();
    EXPECT_FALSE(install.returnedBeforeStop);
    ASSERT_GE(log.size(), 2u);
    // The second entry from the end holds the failure; the last one asks to contact the
    // administrator.
    EXPECT_EQ(log[log.size() - 2],
              "Error during install:\r\n\r\n the map folder " + install.map + " is not a folder\r\n\r\n");
    EXPECT_EQ(countStartingWith(log, "Unzip Started"), 0);
    EXPECT_TRUE(install.tools.runsOf("sqlcmd").empty());
    EXPECT_TRUE(install.statusBodies().empty());
    // The file that stands in the way must itself come through unchanged.
    EXPECT_EQ(readTextFile(install.map), "not a folder");
}

TEST(InstallTask, AFailedDownloadStopsFatallyAndKeepsTheDataset) {
    InstallHarness install;
    // The working directory has no archive, so the task has to download and meets this reply.
    install.server.serveFixed(install.archivePath, 404, "The specified blob does not exist.");
    fs::create_directories(install.dataset());
    writeTextFile(install.dataset() + "/streets.txt", "current dataset");

    install.runUntilFatalStop();

    const std::vector<std::string> log = install.log.messages();
    EXPECT_FALSE(install.returnedBeforeStop);
    EXPECT_TRUE(inOrder(log, {"Starting Install - BDATASET_MOBILE.zip\r\n", "Url: " + install.url + "\n"}));
    // The failure is logged twice, once by the download with the HTTP status and once by the fatal
    // stop.
    EXPECT_EQ(countStartingWith(log, "Error during download: non-200 status: 404"), 1) << ::testing::PrintToString(log);
    EXPECT_EQ(countStartingWith(log, "Error during install:"), 1);
    EXPECT_EQ(countStartingWith(log, "Unzip Started"), 0);
    EXPECT_EQ(readTextFile(install.dataset() + "/streets.txt"), "current dataset");
    // The folder is still there because a fatal stop skips the clean-up that removes it after a
    // finished install, but no partial file may remain in it.
    EXPECT_TRUE(fs::is_empty(install.map + "/TEMP"));
    EXPECT_TRUE(install.tools.runsOf("sqlcmd").empty());
    EXPECT_TRUE(install.statusBodies().empty());
    // The fatal stop is not added to the tally; the count covers only errors an install goes on
    // after.
    EXPECT_EQ(install.errors.take(), 0);
}

// Whichever way the install ends, the install lock goes with its outcome, before the
// window waits for the stop signal: a finished window left open keeps no install out.
TEST(InstallTask, TheOutcomeFreesTheInstallLockAndEndsARunThatExitsWhenDone) {
    // One way an install can end, combined with one way the run ends afterwards.
    struct Case {
        const char* name;
        RunEnd::Mode mode;
        std::function<void(InstallHarness&)> prepare;
        std::string consoleEnd;  // the final message; empty: the install ends in the fatal stop
        int exitStatus;
        std::string summaryEnd;  // how the run's summary ends; none after a fatal stop
    };
    const std::string completed = "Install Complete, you can close this window\n";
    const auto validArchive = [](InstallHarness& install) { install.placeLocalArchive(datasetEntries()); };
    const auto notAnArchive = [](InstallHarness& install) {
        writeTextFile(install.work + "/" + install.archive, "not an archive");
    };
    // In a run that exits when done, the status is 0 without errors and 1 after errors or a fatal
    // stop. A run that waits for the stop signal gives 0 even after a fatal stop.
    const Case cases[] = {
        {"completed without errors", RunEnd::Mode::whenDone, validArchive, completed, 0,
         ", 0 errors, exit status 0\r\n"},
        {"completed with errors", RunEnd::Mode::whenDone,
         [&](InstallHarness& install) {
             validArchive(install);
             // Every one of the eleven loads fails, which gives the 11 errors expected below.
             install.installBcp("exit 1");
         },
         failedInstallConsoleEnd(11), 1, ", 11 errors, exit status 1\r\n"},
        {"fatal stop", RunEnd::Mode::whenDone, notAnArchive, "", 1, ""},
        // By default the console keeps the final message until the stop signal.
        {"waiting for the stop signal", RunEnd::Mode::atStopSignal, validArchive, completed, 0, ", 0 errors\r\n"},
        {"fatal stop, waiting for the stop signal", RunEnd::Mode::atStopSignal, notAnArchive, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallHarness install("MOBILE", c.mode);
        c.prepare(install);
        const MapPaths paths = mapPaths(install.settings);
        Expected<platform::FolderLock> lock = takeInstallLock(paths);
        ASSERT_TRUE(lock) << lock.failure().text();
        // From here the run end owns the lock, so only the outcome can free it while the harness
        // is alive.
        install.runEnd.holdUntilOutcome(std::move(*lock));
        // The lock taken for the probe is a temporary that ends with the expression, so the probe
        // itself does not keep the lock.
        const auto lockIsFree = [&] { return takeInstallLock(paths).ok(); };

        if (c.consoleEnd.empty()) {
            bool freeAtFatalStop = false;
            // Runs inside runUntilFatalStop before the harness gives the stop signal, so a lock
            // freed only by that signal would be seen as still held.
            install.atFatalStop = [&] { freeAtFatalStop = lockIsFree(); };
            install.runUntilFatalStop();
            EXPECT_EQ(install.returnedBeforeStop, c.mode == RunEnd::Mode::whenDone)
                << "the fatal stop ends a run that exits when done, and waits for the stop signal otherwise";
            EXPECT_TRUE(freeAtFatalStop);
            EXPECT_EQ(countStartingWith(install.log.messages(), "Run summary: "), 0);
        } else {
            install.run();
            // The harness stops the context only when a task hangs, so a stopped context here
            // comes from the run end itself.
            EXPECT_EQ(install.ctx.stopped(), c.mode == RunEnd::Mode::whenDone);
            EXPECT_TRUE(endsWith(install.console, c.consoleEnd)) << install.console;
            EXPECT_TRUE(lockIsFree());
            const std::vector<std::string> log = install.log.messages();
            // Asserted, because calling back() on an empty log is undefined.
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back().rfind("Run summary: ", 0), 0u) << "the summary comes after the final message";
            EXPECT_TRUE(endsWith(log.back(), c.summaryEnd)) << log.back();
        }
        EXPECT_EQ(install.runEnd.exitStatus(), c.exitStatus);
    }
}

// The summary names each part's time; the download's only when there was one, the table
// loads' only in a build that has them.
TEST(InstallTask, SumsUpTheRunAfterTheFinalMessage) {
    // The download part is left open here and checked separately below, since it differs between a
    // served and a local archive. Each time has one decimal, as in "0.4 s".
    const std::regex partsOfMobile(
        "^Run summary: download .*, extraction \\d+\\.\\d s, table loads \\d+\\.\\d s, clean-up and status report "
        "\\d+\\.\\d s, whole run \\d+\\.\\d s, 0 errors\r\n$");
    // The same summary without the part for the table loads, so a build without them fails the
    // match if it names them.
    const std::regex partsOfFiles(
        "^Run summary: download .*, extraction \\d+\\.\\d s, clean-up and status report \\d+\\.\\d s, whole run "
        "\\d+\\.\\d s, 0 errors\r\n$");
    for (const bool mobile : {true, false}) {
        for (const bool download : {true, false}) {
            SCOPED_TRACE(std::string(mobile ? "MOBILE" : "FILES") + (download ? ", downloaded" : ", local"));
            InstallHarness install(mobile ? "MOBILE" : "FILES");
            if (download) {
                install.serveArchive(datasetEntries());
            } else {
                install.placeLocalArchive(datasetEntries());
            }
            install.run();

            const std::vector<std::string> log = install.log.messages();
            ASSERT_GE(log.size(), 2u);
            // The summary is the last entry and the final message comes directly before it.
            EXPECT_EQ(log[log.size() - 2], "Install Complete\r\n");
            const std::string& summary = log.back();
            EXPECT_TRUE(std::regex_match(summary, mobile ? partsOfMobile : partsOfFiles)) << summary;
            if (download) {
                TempFolder scratch;
                // The served archive is written a second time from the same entries to learn its
                // size, which relies on the writer producing the same length each time.
                writeArchive(scratch / "served.zip", datasetEntries());
                const std::string size = std::to_string(fs::file_size(scratch / "served.zip"));
                // The rate in brackets may be absent: "download 4096 bytes in 0.2 s," matches, and
                // so does "download 4096 bytes in 0.2 s (0.02 MiB/s),".
                EXPECT_TRUE(std::regex_search(
                    summary, std::regex("download " + size + " bytes in \\d+\\.\\d s( \\(\\d+\\.\\d\\d MiB/s\\))?,")))
                    << summary;
            } else {
                EXPECT_NE(summary.find("download none (archive found locally), "), std::string::npos) << summary;
            }
        }
    }
}
