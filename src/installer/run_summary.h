#pragma once
// The run's last daily-log entry: how long each part of the install took, how many
// errors it counted and how the process will end, so that a support desk can read a
// workstation's run at a glance (the download on a cellular link above all).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

using StageClock = std::chrono::steady_clock;

struct StageTimes {
    std::optional<StageClock::duration> download;  // none: the archive was found locally
    std::optional<std::uint64_t> downloadedBytes;  // the archive's size once downloaded
    std::optional<StageClock::duration> extraction;
    std::optional<StageClock::duration> tableLoads;  // none: the database stage did not run
    std::optional<StageClock::duration> cleanUpAndReport;
};

// Records in `duration` how long it lived.
class StageTimer {
public:
    explicit StageTimer(std::optional<StageClock::duration>& duration)
        : duration_(duration), began_(StageClock::now()) {}
    ~StageTimer() { duration_ = StageClock::now() - began_; }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    std::optional<StageClock::duration>& duration_;
    const StageClock::time_point began_;
};

struct RunSummary {
    StageTimes times;
    bool hasDatabaseStage = false;  // the build's package is MOBILE
    StageClock::duration wholeRun{};
    int errors = 0;
    std::optional<int> exitStatus;  // in a run that exits when done
};

// One line, for example "Run summary: download 1048576 bytes in 2.0 s (0.50 MiB/s),
// extraction 1.2 s, table loads 4.0 s, clean-up and status report 1.1 s, whole run
// 9.0 s, 0 errors, exit status 0".
std::string runSummaryEntry(const RunSummary& summary);
