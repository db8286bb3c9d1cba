#pragma once
// The install task's own state and its three stages.
#include <memory>
#include <thread>

#include "common/wait_group.h"
#include "installer/install_task.h"
#include "installer/run_summary.h"
#include "platform/files.h"
#include "progress/display.h"

struct InstallState {
    explicit InstallState(InstallInputs inputs);

    InstallInputs in;
    WaitGroup zipwg;  // the extraction wait
    WaitGroup wg;     // the load wait
    ProgressDisplay pb;
    std::shared_ptr<ProgressBar> fileBar1;
    std::shared_ptr<ProgressBar> fileBar2;
    std::shared_ptr<ProgressBar> sqlBar1;  // MOBILE builds only
    std::shared_ptr<ProgressBar> sqlBar2;  // MOBILE builds only
    // The archive, open from the download (or from finding it locally) to the clean-up:
    // the checksum, the proof and the extraction all read this one file.
    std::shared_ptr<platform::File> archiveFile;
    std::thread extraction;
    StageTimes times;  // for the run's summary
    // Given when the extraction task has returned, whether or not it gave bins-ready.
    OneShotSignal extractionReturned;
    // Given by bins-ready or by the extraction's return, whichever comes first. Both
    // forward to it, so it lives as long as the extraction task may run.
    OneShotSignal binsOrReturn;
};

enum class TransferOutcome {
    binsReady,      // every bin file is on disk
    binsMissing,    // the extraction returned without them
    fatallyStopped  // the fatal stop has run; the install task takes no further step
};

TransferOutcome runTransferStage(InstallState& state);
void runDatabaseStage(InstallState& state);
void runCompletionStage(InstallState& state);
