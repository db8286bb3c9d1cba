/*
 * Checks the exact text that runSummaryEntry builds from the stage times, the error count and the
 * exit status of a run. The cases start from one full set of times and take single values away, so
 * each expected text shows how a missing or unusable value changes its own part. The comparison
 * covers the whole line, including the closing CR LF.
 */
#include "installer/run_summary.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(RunSummary, NamesEachPartThatRanWithItsTime) {
    struct Case {
        const char* name;
        RunSummary summary;
        const char* entry;
    };
    // 3 * 1048576 bytes in 2 s gives the 1.50 MiB/s expected below.
    const StageTimes all{.download = 2s,
                         .downloadedBytes = 3 * 1048576,
                         .extraction = 1300ms,
                         .tableLoads = 40s,
                         .cleanUpAndReport = 1100ms};
    // With neither time nor size the entry says that the archive was found locally.
    StageTimes local = all;
    local.download.reset();
    local.downloadedBytes.reset();
    StageTimes noLoads = all;
    noLoads.tableLoads.reset();
    StageTimes unmeasurable = all;
    // A time of zero is not a missing time: the size and "0.0 s" are still printed, but no rate,
    // which would need a division by zero.
    unmeasurable.download = 0s;
    StageTimes sizeUnknown = all;
    sizeUnknown.downloadedBytes.reset();
    // The flag after the times decides whether table loads are mentioned: false drops the part
    // although `all` holds 40 s for it, true without a time prints "none". The whole run is
    // printed as given, not summed: 50.0 s in the first case, where the stages add up to 44.4 s.
    const Case cases[] = {
        {"downloaded, MOBILE, exits when done",
         {all, true, 50s, 0, 0},
         "Run summary: download 3145728 bytes in 2.0 s (1.50 MiB/s), extraction 1.3 s, table loads 40.0 s, "
         "clean-up and status report 1.1 s, whole run 50.0 s, 0 errors, exit status 0\r\n"},
        {"local, waits for the stop signal",
         {local, true, 43s, 3, std::nullopt},
         "Run summary: download none (archive found locally), extraction 1.3 s, table loads 40.0 s, "
         "clean-up and status report 1.1 s, whole run 43.0 s, 3 errors\r\n"},
        {"the table loads left out",
         {noLoads, true, 5s, 1, 1},
         "Run summary: download 3145728 bytes in 2.0 s (1.50 MiB/s), extraction 1.3 s, table loads none, "
         "clean-up and status report 1.1 s, whole run 5.0 s, 1 errors, exit status 1\r\n"},
        {"a build without tables",
         {all, false, 5s, 0, std::nullopt},
         "Run summary: download 3145728 bytes in 2.0 s (1.50 MiB/s), extraction 1.3 s, "
         "clean-up and status report 1.1 s, whole run 5.0 s, 0 errors\r\n"},
        {"a download too quick to give a rate",
         {unmeasurable, false, 5s, 0, std::nullopt},
         "Run summary: download 3145728 bytes in 0.0 s, extraction 1.3 s, "
         "clean-up and status report 1.1 s, whole run 5.0 s, 0 errors\r\n"},
        {"a download of unknown size",
         {sizeUnknown, false, 5s, 0, std::nullopt},
         "Run summary: download in 2.0 s, extraction 1.3 s, "
         "clean-up and status report 1.1 s, whole run 5.0 s, 0 errors\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runSummaryEntry(c.summary), c.entry);
    }
}

}  // namespace
