#pragma once
// The install task: the transfer stage, the database stage (MOBILE builds) and the
// completion stage, once each and in that order.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/stop_context.h"
#include "http/client.h"
#include "installer/fatal_stop.h"
#include "installer/run_end.h"
#include "installer/settings.h"
#include "platform/fs/folder_held.h"

// What start-up hands to the install task. The references outlive the task: start-up
// never returns while the task may run.
struct InstallInputs {
    const StopContext& ctx;
    BarList& bars;
    std::string archive;
    std::string url;
    std::vector<std::string> contentMd5;  // the blob's Content-MD5 headers, unchecked
    // The temporary folder, held since start-up; the install task lets go of it before the
    // clean-up removes it.
    std::shared_ptr<platform::HeldFolder> tempFolder;
    std::string target;
    OneShotSignal& binReady;
    ErrorTally& errors;
    std::string host;
    std::string datasetDB;
    std::vector<std::string> premiseTables;
    std::string premiseHazardsDB;
    std::vector<std::string> gisTables;
    const BuildSettings& settings;                     // pkg, ver, the fixed paths and the status endpoint
    http::Client& client;                              // the default HTTP client
    RunEnd& runEnd;                                    // told the install's outcome
    std::chrono::steady_clock::time_point runStarted;  // for the run's summary
};

void runInstallTask(InstallInputs inputs);
