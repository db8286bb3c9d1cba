/*
 * Builds a disposable installation around the install task and runs the task on a thread of its
 * own. The constructor lays out the folders, settings, server replies and fake tools; a test then
 * places or serves an archive and calls one of the two run methods. The fake tools leave time
 * stamps in files, which the query methods read back after the run. Both run methods join the task
 * before they store the console text, so tests see finished output. The constructor changes the
 * process's working directory and the destructor puts it back, so two harnesses must not overlap
 * in one process.
 */
#include "installer/install_task_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "support/stdout_capture.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Long enough for the slowest sanitizer run; only an install task that hangs reaches it.
constexpr auto hangLimit = 120s;

std::string formatFile(const std::string& table) {
    return "<?xml version=\"1.0\"?>\n<BCPFORMAT><!-- " + table + " --></BCPFORMAT>\n";
}

// Gives -1 for a tool that left no stamp. Callers must check for that before subtracting, since -1
// would make any interval look huge.
long long readStamp(const std::string& path) {
    if (!pathExists(path)) return -1;
    return std::stoll(readTextFile(path));
}

}  // namespace

void writeArchive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
    std::vector<ZipWriterEntry> zipEntries;
    for (const ArchiveEntry& entry : entries) {
        zipEntries.push_back(entry.name.ends_with('/') ? unixFolder(entry.name) : unixFile(entry.name, entry.content));
    }
    writeZip(path, zipEntries);
}

std::vector<ArchiveEntry> datasetEntries() {
    std::vector<ArchiveEntry> entries = {
        {"BCP/", ""},
        {"BCP/DROP_TRUNCATE_ALL.sql", "TRUNCATE TABLE [$(db)].dbo.STREET_RANGE\r\nGO\r\n"},
        {"BCP/INDEX_ALL.sql", "CREATE INDEX IX_RANGE ON [$(db)].dbo.STREET_RANGE (RANGE_ID)\r\nGO\r\n"},
    };
    // A copy, because the second list is appended to it and the shared table list must stay as it
    // is.
    std::vector<std::string> tables = premiseTables;
    tables.insert(tables.end(), gisTables.begin(), gisTables.end());
    for (const std::string& table : tables) {
        entries.push_back({"BCP/" + table + ".bcp", "1\t" + table + "\r\n"});
        entries.push_back({"BCP/" + table + ".xml", formatFile(table)});
    }
    entries.push_back({"BDATASET/", ""});
    // Comes last, so the extraction still has work to do after the last file of the BCP folder.
    entries.push_back({InstallHarness::mapFileInArchive, "map data\n"});
    return entries;
}

InstallHarness::InstallHarness(const std::string& pkg, RunEnd::Mode endMode)
    : map(root / "MapData"),
      work(root / "work"),
      runEnd(ctx, endMode),
      savedWorkingDirectory_(fs::current_path().string()) {
    // The settings come first: the archive name is derived from them, and the server path and URL
    // from the archive name.
    settings.pkg = pkg;
    settings.ver = "B";
    settings.mapFolder = map;
    settings.statusEndpoint = server.url("");
    settings.functionKey = "dGVzdC1mdW5jdGlvbi1rZXk";
    archive = archiveName(settings);
    archivePath = "/mapfiles/" + archive;
    url = server.url(archivePath + "?eTag=0x8DC1A2B3C4D5E6F");

    for (const std::string& folder : {map, map + "/TEMP", map + "/LOGS", work, stamps()})
        fs::create_directories(folder);
    // The saved path was taken in the initialiser list, before this change. The task looks for a
    // local archive in the working directory, so an empty one means a download.
    fs::current_path(work);
    server.serveFixed("/api/apiPost", 200, "");
    errors.put(0);
    installSqlcmd();
    installBcp();
}

// The body runs before the members are destroyed, so the process has left the work folder by the
// time the root folder goes.
InstallHarness::~InstallHarness() { fs::current_path(savedWorkingDirectory_); }

void InstallHarness::installSqlcmd(const std::string& script, const std::string& behaviour) {
    // The script path is the eighth argument. The behaviour runs before the stamp is written, so
    // one that calls exit leaves no stamp and sqlcmdEnded gives -1 for that script.
    tools.install("sqlcmd",
                  "script=\"$8\"\n"
                  "[ -f \"$script\" ] || { echo \"no script $script\"; exit 1; }\n"
                  "case \"$(basename \"$script\")\" in '" +
                      script + "') " + behaviour +
                      "\n;; esac\n"
                      "date +%s%N > '" +
                      stamps() + "/sqlcmd.'\"$(basename \"$script\")\"\n");
}

void InstallHarness::installBcp(const std::string& behaviour) {
    // The stamp comes first, so a load that fails is recorded too. The braces in ${15} are needed
    // because the shell reads $15 as $1 followed by a 5.
    tools.install("bcp", "date +%s%N > '" + stamps() +
                             "/bcp.'\"$1\"\n"
                             "[ -f \"$3\" ] && [ -f \"${15}\" ] || { echo \"missing $3\"; exit 1; }\n" +
                             behaviour + "\n");
}

void InstallHarness::placeLocalArchive(const std::vector<ArchiveEntry>& entries) {
    writeArchive(work + "/" + archive, entries);
}

void InstallHarness::serveArchive(const std::vector<ArchiveEntry>& entries) {
    // Written outside the working directory, so the task does not find the archive locally; the
    // server gets the bytes, not the path.
    TempFolder scratch;
    writeArchive(scratch / archive, entries);
    server.serveFixed(archivePath, 200, readTextFile(scratch / archive), {{"Content-Type", "application/zip"}});
}

namespace {

// The temporary folder, held the way start-up holds it; none where a test has made the
// map folder unusable (such a test installs a local archive).
std::shared_ptr<platform::HeldFolder> heldTemp(const std::string& map) {
    Expected<platform::HeldFolder> mapFolder = platform::HeldFolder::openTrusted(map);
    if (!mapFolder) return nullptr;
    platform::ChildFolder temp = mapFolder->openChild("TEMP");
    if (!temp.folder) return nullptr;
    return std::make_shared<platform::HeldFolder>(std::move(*temp.folder));
}

}  // namespace

// Called on the task's thread when a run starts, so changes a test makes to the settings before
// the run take effect. The run's start time is taken here too, which leaves the preparation of the
// archive out of it.
InstallInputs InstallHarness::inputs() {
    const MapPaths paths = mapPaths(settings);
    return InstallInputs{.ctx = ctx,
                         .bars = bars,
                         .archive = archive,
                         .url = url,
                         .contentMd5 = {},
                         .tempFolder = heldTemp(map),
                         .target = paths.target,
                         .binReady = binReady,
                         .errors = errors,
                         .host = host,
                         .datasetDB = datasetDatabase(settings),
                         .premiseTables = premiseTables,
                         .premiseHazardsDB = premiseHazardsDB,
                         .gisTables = gisTables,
                         .settings = settings,
                         .client = client,
                         .runEnd = runEnd,
                         .runStarted = std::chrono::steady_clock::now()};
}

void InstallHarness::run() {
    StdoutCapture capture;
    std::promise<void> ended;
    std::future<void> endedFuture = ended.get_future();
    std::thread task([&] {
        runInstallTask(inputs());
        ended.set_value();
    });
    if (endedFuture.wait_for(hangLimit) != std::future_status::ready) {
        // Records a failure without returning, so the stop and the join below still happen.
        // Destroying a thread that was not joined would end the process.
        ADD_FAILURE() << "the install task did not end";
        ctx.stop();
    }
    task.join();
    // Read after the join, so nothing the task printed is missing.
    console = capture.text();
}

void InstallHarness::runUntilFatalStop() {
    StdoutCapture capture;
    std::atomic<bool> returned{false};
    std::thread task([&] {
        runInstallTask(inputs());
        returned = true;
    });
    const auto giveUp = std::chrono::steady_clock::now() + hangLimit;
    // Polls for the last entry of the fatal stop, because a task waiting there does not return and
    // cannot be joined yet.
    while (countStartingWith(log.messages(), "Please contact your System Administrator") == 0 &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(countStartingWith(log.messages(), "Please contact your System Administrator"), 1) << "no fatal stop";
    // The fatal stop logs its last entry and then waits: give a task that would go on
    // anyway a moment to show it.
    std::this_thread::sleep_for(300ms);
    // Taken before the stop below, which lets a waiting task return and would make the flag true
    // in any case.
    returnedBeforeStop = returned;
    // Runs before the harness's stop, so a test can look at the state a waiting window leaves
    // behind.
    if (atFatalStop) atFatalStop();
    ctx.stop();
    task.join();
    console = capture.text();
}

long long InstallHarness::sqlcmdEnded(const std::string& script) const {
    return readStamp(stamps() + "/sqlcmd." + script);
}

long long InstallHarness::bcpStarted(const std::string& table) const { return readStamp(stamps() + "/bcp." + table); }

std::vector<std::string> InstallHarness::statusBodies() const {
    std::vector<std::string> bodies;
    for (const RecordedRequest& request : server.requestsTo("/api/apiPost")) bodies.push_back(request.body);
    return bodies;
}

std::string InstallHarness::expectedStatusBody(const std::string& status) const {
    // The status goes in as it is, without escaping, so it must hold no quotes or backslashes. The
    // log field carries the full URL, query included.
    return R"({"name": "ABCMDT01", "agency": "ABC", "set": "B", "status": ")" + status + R"(", "log": ")" + url +
           R"("})";
}

bool inOrder(const std::vector<std::string>& messages, const std::vector<std::string>& wanted) {
    auto next = messages.begin();
    for (const std::string& message : wanted) {
        next = std::find(next, messages.end(), message);
        if (next == messages.end()) return false;
        // Moves past the match, so a message wanted twice needs two entries. For messages A, B, C,
        // the list A, C passes and C, A does not.
        ++next;
    }
    return true;
}

int countStartingWith(const std::vector<std::string>& messages, const std::string& prefix) {
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // An empty prefix counts every message.
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [&](const std::string& message) { return message.rfind(prefix, 0) == 0; }));
}
