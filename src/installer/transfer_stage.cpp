#include "console/console_text.h"
#include "installer/archive_proof.h"
#include "installer/dataset_removal.h"
#include "installer/install_stages.h"
#include "log/logger.h"
#include "platform/fs/files.h"
#include "progress/install_bars.h"
#include "transfer/download.h"
#include "transfer/unzip.h"

namespace {

void createBars(InstallState& state) {
    state.fileBar1 = initFile(state.pb);
    state.fileBar2 = updateFile(state.pb, state.fileBar1);
    state.in.bars.push_back(state.fileBar1);
    state.in.bars.push_back(state.fileBar2);
    if (isMobile(state.in.settings)) {
        state.sqlBar1 = initSQL(state.pb);
        state.sqlBar2 = updateSQL(state.pb, state.sqlBar1);
        state.in.bars.push_back(state.sqlBar1);
        state.in.bars.push_back(state.sqlBar2);
    }
}

void startExtraction(InstallState& state) {
    state.extraction.start([&state] {
        InstallInputs& in = state.in;
        const StageTimer timer(state.times.extraction);
        Unzip(state.archiveFile, in.target, *state.fileBar2, state.zipwg, in.binReady, in.errors);
    });
}

// The install task ends here: what it holds of the system goes before the fatal stop
// waits for the stop signal.
void stopFatally(InstallState& state, const Failure& failure) {
    state.holds.release();
    pFatal(state.in.ctx, failure, state.in.bars, state.pb, state.in.runEnd);
}

}  // namespace

TransferOutcome runTransferStage(InstallState& state) {
    InstallInputs& in = state.in;
    createBars(state);
    logEntry("Starting Install - " + in.archive + "\r\n");
    const std::optional<platform::Md5Digest> expectedMd5 = blobMd5(in.contentMd5);

    if (platform::isMissing(platform::queryPath(in.archive))) {
        const StageTimer timer(state.times.download);
        Expected<platform::File> downloaded =
            Download(in.url, *in.tempFolder, in.archive, *state.fileBar1, in.client, in.ctx, expectedMd5);
        if (!downloaded) {
            logEntry("Error during download: " + downloaded.failure().text() + "\r\n");
            stopFatally(state, downloaded.failure());
            return TransferOutcome::fatallyStopped;
        }
        state.archiveFile = std::make_shared<platform::File>(std::move(*downloaded));
        logEntry("Download finished\r\n");
        if (Expected<std::uint64_t> size = state.archiveFile->size()) state.times.downloadedBytes = *size;
        if (expectedMd5) logDownloadVerified(*expectedMd5);
    } else {
        printText("Zip found locally, starting install\n");
        logEntry("Zip found locally, starting install\r\n");
        Expected<platform::File> local = openLocalArchive(in.archive);
        if (!local) {
            stopFatally(state, local.failure());
            return TransferOutcome::fatallyStopped;
        }
        state.archiveFile = std::make_shared<platform::File>(std::move(*local));
        if (expectedMd5) compareLocalArchive(*state.archiveFile, *expectedMd5);
        state.fileBar1->increment(1);
    }

    // Deleting the current dataset for an archive that cannot be read, or that will not
    // fit, would leave the workstation with no map data at all: such an archive stops the
    // install first.
    if (MaybeFailure failure = proveArchive(state.archiveFile, mapPaths(in.settings))) {
        stopFatally(state, *failure);
        return TransferOutcome::fatallyStopped;
    }

    if (MaybeFailure failure = removeDatasetFolder(mapPaths(in.settings), in.errors)) {
        stopFatally(state, *failure);
        return TransferOutcome::fatallyStopped;
    }

    // The install task waits for the bins, or for the extraction to return without them.
    startExtraction(state);
    return state.extraction.waitForBins() ? TransferOutcome::binsReady : TransferOutcome::binsMissing;
}
