#include "installer/startup.h"

#include <thread>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/printable_text.h"
#include "common/stop_context.h"
#include "http/client.h"
#include "http/system_proxy.h"
#include "installer/application_gate.h"
#include "installer/blob_properties.h"
#include "installer/fatal_stop.h"
#include "installer/held_own_folders.h"
#include "installer/install_lock.h"
#include "installer/install_task.h"
#include "installer/usage.h"
#include "log/logger.h"
#include "platform/console.h"
#include "platform/fs/files.h"
#include "platform/fs/folders.h"
#include "platform/host.h"
#include "platform/process_self.h"
#include "platform/stop_signals.h"

namespace {

// Before the daily log exists: the failure goes to standard error and the process ends.
// It may quote a URL that a redirect brought: escaped, like every URL the console shows.
[[noreturn]] void fatalErrorExit(const Failure& failure) {
    logEntry(escapeControlCharacters(failure.text()));
    platform::endProcess(1);
}

// The default HTTP client follows the standard proxy variables when HTTP_PROXY or
// HTTPS_PROXY is set, and the system's proxy settings otherwise.
http::ClientOptions defaultClientOptions() {
    http::ClientOptions options;
    options.proxy = http::proxyFromEnvironment();
    if (options.proxy.source == http::ProxyChoice::Source::none) options.proxy = platform::systemProxySettings();
    options.proxyBasicAllowed = http::proxyBasicAllowedByEnvironment();
    return options;
}

[[noreturn]] void shutdown(platform::StopSignalCapture& capture, const RunEnd& runEnd) {
    closeLogFile();
    capture.stop();
    platform::endProcess(runEnd.exitStatus());
}

// Another installer holds the install lock: nothing was changed, and a deployment tool
// should run the program again later.
[[noreturn]] void anotherInstallRunning(const Failure& failure) {
    logEntry(failure.text());
    platform::endProcess(platform::tryAgainLaterExitStatus());
}

// The run's first entry in the daily log: what ran, so that a log taken from a
// workstation can be tied to a build.
void logProgramStart(const BuildSettings& settings) {
    logEntry(versionLine() + " started: package " + settings.pkg + ", dataset letter " + settings.ver +
             ", environment prefix " + (settings.env.empty() ? "(none)" : settings.env) + ", process id " +
             std::to_string(platform::processId()) + "\r\n");
}

// The gate of the run: a prompt at the console, or unattended a wait that gives up after
// `appWaitLimit`, leaving the install to a later run.
void passApplicationGate(const StopContext& ctx, RunEnd& runEnd, std::chrono::minutes appWaitLimit) {
    if (runEnd.mode() == RunEnd::Mode::atStopSignal) {
        runApplicationGate();
        return;
    }
    if (runUnattendedApplicationGate(ctx, UnattendedGateTiming{.limit = appWaitLimit}) == GateOutcome::limitReached) {
        runEnd.installPostponed();
    }
}

}  // namespace

void runInstaller(BuildSettings settings, RunEnd::Mode mode, std::chrono::minutes appWaitLimit) {
    const std::chrono::steady_clock::time_point runStarted = std::chrono::steady_clock::now();
    completeEnvironmentPrefix(settings);
    http::configureDefaultClient(defaultClientOptions());

    StopContext ctx;
    platform::StopSignalCapture capture(ctx, mode == RunEnd::Mode::whenDone
                                                 ? platform::StopSignalCapture::Attendance::unattended
                                                 : platform::StopSignalCapture::Attendance::attended);
    RunEnd runEnd(ctx, mode);

    Expected<std::string> host = platform::hostName();
    if (!host) fatalErrorExit(host.failure());

    const std::string archive = archiveName(settings);
    const std::string blob = blobUrl(settings, archive);

    http::Client blobClient(blobClientOptions());
    Expected<BlobProperties> properties = getBlobProperties(blobClient, blob, ctx);
    if (!properties) fatalErrorExit(properties.failure());
    const std::optional<std::string> eTag = unquotedETag(*properties);
    if (!eTag) fatalErrorExit(Failure("No eTag on " + archive));

    const MapPaths paths = mapPaths(settings);
    const std::string url = downloadUrl(settings, archive, *eTag);
    const std::string datasetDB = datasetDatabase(settings);

    const platform::LocalTime startedAt = platform::localNow();

    BarList bars;
    OneShotSignal binReady;
    ErrorTally errors;
    errors.put(0);

    const Expected<platform::PathStatus> mapFolder = platform::queryPath(paths.target);
    // A status query that fails for another reason leaves no mode to create the
    // sub-folders with: it stops the install the same way.
    if (!mapFolder) {
        logEntry("Folder error: " + mapFolder.failure().text() + "\r\n");
        pFatal(ctx, mapFolder.failure(), bars, runEnd);
        shutdown(capture, runEnd);
    }
    // Held until the install has an outcome; a second installer stops here, having
    // changed nothing.
    Expected<platform::FolderLock> installLock = takeInstallLock(paths);
    if (!installLock && installLock.failure().isHeldByAnother()) anotherInstallRunning(installLock.failure());
    if (!installLock) fatalErrorExit(installLock.failure());
    runEnd.holdUntilOutcome(std::move(*installLock));
    // Only the lock's holder moves anything aside in the map folder.
    Expected<HeldOwnFolders> ownFolders = holdOwnFolders(paths, mapFolder->permissions);
    if (!ownFolders) {
        logEntry("Folder error: " + ownFolders.failure().text() + "\r\n");
        pFatal(ctx, ownFolders.failure(), bars, runEnd);
        shutdown(capture, runEnd);
    }

    Expected<platform::File> dailyLog = ownFolders->logs.openFile(
        dailyLogName(startedAt), platform::OpenMode::appendReadWrite, platform::FileSharing::readersAndWriters, 0666);
    if (!dailyLog) {
        logEntry("Error opening file: " + dailyLog.failure().text() + "\r\n");
        pFatal(ctx, dailyLog.failure(), bars, runEnd);
        shutdown(capture, runEnd);
    }
    logToFile(std::move(*dailyLog));
    logProgramStart(settings);
    for (const std::string& entry : ownFolders->movedAside) logEntry(entry);

    passApplicationGate(ctx, runEnd, appWaitLimit);

    if (ctx.stopped()) shutdown(capture, runEnd);
    std::thread(runInstallTask,
                InstallInputs{
                    .ctx = ctx,
                    .bars = bars,
                    .archive = archive,
                    .url = url,
                    .contentMd5 = properties->contentMd5,
                    .tempFolder = std::make_shared<platform::HeldFolder>(std::move(ownFolders->temp)),
                    .target = paths.target,
                    .binReady = binReady,
                    .errors = errors,
                    .host = *host,
                    .datasetDB = datasetDB,
                    .premiseTables = premiseTables,
                    .premiseHazardsDB = premiseHazardsDB,
                    .gisTables = gisTables,
                    .settings = settings,
                    .client = http::defaultClient(),
                    .runEnd = runEnd,
                    .runStarted = runStarted,
                })
        .detach();

    ctx.wait();
    shutdown(capture, runEnd);
}
