#pragma once
// Runs Unzip the way the install task does, on a task of its own, and keeps what it left
// behind: the log, the error count, the bar, the bins-ready signal.
#include <memory>
#include <string>
#include <vector>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "platform/fs/files.h"
#include "support/log_capture.h"
#include "transfer/unzip_recording_bar.h"

// The archive at `path`, open for Unzip; none (and a failed test) when it cannot be opened.
std::shared_ptr<platform::File> openedArchive(const std::string& path);

// The one log entry of a file entry whose target at `path` could not be opened for
// `reason` (the failure without its mention of `path`): the copy and the close fail too,
// finding no open file.
std::string unopenedTargetEntry(const std::string& reason, const std::string& path);

struct UnzipRun {
    OneShotSignal binReady;
    RecordingBar bar{binReady};
    int errors = 0;
    bool waitGroupReleased = false;
    std::vector<std::string> log;  // log messages, without their date-and-time prefix

    // Opens and extracts `archive` into `target` with `workers` workers (0: the default, one per
    // hardware thread); fails the test if the extraction does not return and release its
    // wait group within a minute.
    void run(const std::string& archive, const std::string& target, unsigned workers = 0);
};
