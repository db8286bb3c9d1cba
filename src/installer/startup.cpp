#include "installer/startup.h"

#include <thread>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/stop_context.h"
#include "installer/application_gate.h"
#include "installer/blob_properties.h"
#include "installer/fatal_stop.h"
#include "installer/install_lock.h"
#include "installer/install_task.h"
#include "installer/own_folder_links.h"
#include "log/logger.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/host.h"
#include "http/client.h"
#include "platform/stop_signals.h"
#include "http/system_proxy.h"

namespace {

// Before the daily log exists: the failure goes to standard error and the process ends.
[[noreturn]] void fatalErrorExit(const Failure& failure) {
    logEntry(failure.text());
    platform::endProcess(1);
}

// The default HTTP client follows the standard proxy variables when HTTP_PROXY or
// HTTPS_PROXY is set, and the system's proxy settings otherwise.
http::ClientOptions defaultClientOptions() {
    http::ClientOptions options;
    options.proxy = http::proxyFromEnvironment();
    if (options.proxy.source == http::ProxyChoice::Source::none) options.proxy = platform::systemProxySettings();
    return options;
}

[[noreturn]] void shutdown(platform::StopSignalCapture& capture, const RunEnd& runEnd) {
    closeLogFile();
    capture.stop();
    platform::endProcess(runEnd.exitStatus());
}

// Creates `path` with the map folder's permissions, only when nothing is there yet. A
// failure shows later, when the daily log cannot be opened.
void makeFolderIfMissing(const std::string& path, unsigned permissions) {
    if (platform::queryPath(path).kind == platform::PathQuery::Kind::notFound) {
        (void)platform::makeFolder(path, permissions);
    }
}

}  // namespace

void runInstaller(BuildSettings settings, RunEnd::Mode mode) {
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
    const std::string zipLocation = paths.temp + archive;
    const std::string datasetDB = datasetDatabase(settings);

    const platform::LocalTime startedAt = platform::localNow();

    BarList bars;
    OneShotSignal binReady;
    ErrorTally errors;
    errors.put(0);

    const platform::PathQuery mapFolder = platform::queryPath(paths.target);
    // A status query that fails for another reason leaves no mode to create the
    // sub-folders with, and a TEMP or LOGS that is a link would take the download or the
    // daily log wherever it points: each stops the install the same way.
    const MaybeFailure folderFailure =
        mapFolder.kind == platform::PathQuery::Kind::exists ? linkedOwnFolder(paths) : mapFolder.failure;
    if (folderFailure) {
        logEntry("Folder error: " + folderFailure->text() + "\r\n");
        pFatal(ctx, *folderFailure, bars, runEnd);
        shutdown(capture, runEnd);
    }
    // Held until the process ends; a second installer stops here, having changed nothing.
    Expected<platform::FolderLock> installLock = takeInstallLock(paths);
    if (!installLock) fatalErrorExit(installLock.failure());
    makeFolderIfMissing(paths.temp, mapFolder.status.permissions);
    makeFolderIfMissing(paths.logFolder, mapFolder.status.permissions);

    Expected<platform::File> dailyLog =
        platform::File::open(dailyLogPath(settings, startedAt), platform::OpenMode::appendReadWrite, 0666);
    if (!dailyLog) {
        logEntry("Error opening file: " + dailyLog.failure().text() + "\r\n");
        pFatal(ctx, dailyLog.failure(), bars, runEnd);
        shutdown(capture, runEnd);
    }
    logToFile(std::move(*dailyLog));

    runApplicationGate();

    if (ctx.stopped()) shutdown(capture, runEnd);
    std::thread(runInstallTask, InstallInputs{
                                    .ctx = ctx,
                                    .bars = bars,
                                    .archive = archive,
                                    .url = url,
                                    .contentMd5 = properties->contentMd5,
                                    .temp = paths.temp,
                                    .zipLocation = zipLocation,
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
                                })
        .detach();

    ctx.wait();
    shutdown(capture, runEnd);
}
