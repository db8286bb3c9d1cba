#pragma once
// The install task's own state and its three stages.
#include <memory>
#include <optional>

#include "common/wait_group.h"
#include "installer/extraction_hand_off.h"
#include "installer/install_task.h"
#include "installer/run_summary.h"
#include "platform/console.h"
#include "platform/fs/files.h"
#include "platform/keep_awake.h"
#include "progress/display.h"

// What the install task holds of the system while it works: no sleep of the machine, and
// no selection in the console window that would hold the display's writes (and the
// completion stage waiting for the display with them). Released when the task ends, well
// or badly: the fatal stop releases them before it waits for the stop signal, so that
// the person at the console can select the failure's text and the machine may sleep.
// Made and released on the install task's thread.
class InstallHolds {
public:
    InstallHolds() : awake_(std::in_place), writable_(std::in_place) {}
    void release() {
        writable_.reset();
        awake_.reset();
    }

private:
    std::optional<platform::KeepSystemAwake> awake_;
    std::optional<platform::KeepConsoleWritable> writable_;
};

struct InstallState {
    explicit InstallState(InstallInputs inputs);

    InstallInputs in;
    InstallHolds holds;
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
    StageTimes times;  // for the run's summary
    // Declared last, so that it is joined before anything the extraction task uses goes.
    ExtractionHandOff extraction{zipwg, in.binReady};
};

enum class TransferOutcome {
    binsReady,      // every bin file is on disk
    binsMissing,    // the extraction returned without them
    fatallyStopped  // the fatal stop has run; the install task takes no further step
};

TransferOutcome runTransferStage(InstallState& state);
void runDatabaseStage(InstallState& state);
void runCompletionStage(InstallState& state);
