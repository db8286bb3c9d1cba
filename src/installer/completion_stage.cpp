#include "installer/install_stages.h"

#include "common/printable_text.h"
#include "log/logger.h"
#include "platform/console.h"
#include "platform/fs/folder_flush.h"
#include "report/delete_folders.h"
#include "report/upload_status.h"

namespace {

// The extraction task has returned before anything is cleaned up or counted, in every
// build. An extraction bar that can no longer complete (the archive could not be read
// to its end) is ended where it stands, so that the display can finish without showing
// the extraction as done; a bar that has completed is left to finish as done.
void awaitExtraction(InstallState& state) {
    state.extraction.join();
    state.fileBar2->abort(false);
}

void report(InstallState& state, const std::string& status) {
    InstallInputs& in = state.in;
    const StatusEndpoint endpoint{in.settings.statusEndpoint, in.settings.functionKey};
    if (MaybeFailure failure = UploadStatus(in.ctx, in.host, in.settings.ver, status, in.url, endpoint, in.client)) {
        logEntry("Upload error: " + escapeControlCharacters(failure->text()));  // it may quote a URL
    }
}

// The folder clean-up, the flush, the final count and the status report; returns the
// count.
int cleanUpAndReport(InstallState& state) {
    InstallInputs& in = state.in;
    const StageTimer timer(state.times.cleanUpAndReport);
    if (MaybeFailure failure = DeleteFolders(in.target)) {
        logEntry("Error Deleting Folders: " + failure->text());
        in.errors.countOne();
    }
    // The new dataset, and what the clean-up removed, are on the disk before the install
    // says it is complete: a workstation switched off right after keeps no files of zeros.
    // A process that may not flush (on Windows one that is not elevated) wrote its data
    // all the same: that is said, not counted.
    const platform::FlushOutcome flush = platform::flushFileSystemOf(in.target);
    if (flush.kind == platform::FlushOutcome::Kind::failed) {
        logEntry("Error flushing the map folder: " + flush.failure->text());
        in.errors.countOne();
    } else if (flush.kind == platform::FlushOutcome::Kind::notPermitted) {
        logEntry("The map folder was not flushed: " + flush.failure->text());
    }

    const int errs = in.errors.take();
    report(state, errs < 1 ? "Completed" : std::to_string(errs) + " errors");
    return errs;
}

void logRunSummary(const InstallState& state, int errs) {
    const InstallInputs& in = state.in;
    logEntry(runSummaryEntry(RunSummary{
        .times = state.times,
        .hasDatabaseStage = isMobile(in.settings),
        .wholeRun = StageClock::now() - in.runStarted,
        .errors = errs,
        .exitStatus = in.runEnd.exitStatusAfterCompletion(errs),
    }));
}

}  // namespace

void runCompletionStage(InstallState& state) {
    InstallInputs& in = state.in;
    awaitExtraction(state);
    state.pb.wait();
    // The clean-up removes the temporary folder with the archive in it: on Windows neither
    // may still be held open for that.
    state.archiveFile.reset();
    in.tempFolder.reset();

    const int errs = cleanUpAndReport(state);
    if (errs < 1) {
        logEntry("Install Complete\r\n");
        platform::writeOut("Install Complete, you can close this window\n");
    } else {
        logEntry("Install Complete: " + std::to_string(errs) + " errors");
        platform::writeOut("There were " + std::to_string(errs) + " errors during install\r\n");
        platform::writeOut("Please Contact your System Administrator\n");
    }
    logRunSummary(state, errs);
    // Told last: a run that exits when done ends here, and the install lock goes.
    in.runEnd.installCompleted(errs);
}
