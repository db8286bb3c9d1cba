#pragma once
// Runs the install task in-process against a map folder of its own: the archive lies in
// the working directory or is served by a loopback server, which also takes the status
// post; fake `sqlcmd` and `bcp` stand first on the search path; the log and the console
// are captured.
#include <functional>
#include <string>
#include <vector>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/stop_context.h"
#include "installer/install_task.h"
#include "installer/run_end.h"
#include "support/fake_tools.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

struct ArchiveEntry {
    std::string name;  // as stored; a name that ends in "/" is a folder
    std::string content;
};

// Writes a ZIP archive holding `entries` in that order.
void writeArchive(const std::string& path, const std::vector<ArchiveEntry>& entries);

// A small dataset archive for letter B: the BCP folder with both scripts and a data and a
// format file per table, then the dataset folder with one map file.
std::vector<ArchiveEntry> datasetEntries();

class InstallHarness {
public:
    static constexpr const char* host = "ABCMDT01";
    static constexpr const char* mapFileInArchive = "BDATASET/streets.txt";

    // The settings of a build of package kind `pkg` for dataset letter B, in a run that
    // ends as `endMode` says. The working directory is an empty folder of the harness's
    // own until the harness ends.
    explicit InstallHarness(const std::string& pkg = "MOBILE", RunEnd::Mode endMode = RunEnd::Mode::atStopSignal);
    ~InstallHarness();
    InstallHarness(const InstallHarness&) = delete;
    InstallHarness& operator=(const InstallHarness&) = delete;

    // sqlcmd fails when its script is not on disk, runs `behaviour` (shell) for the script
    // file named `script`, and records when it ended. The harness starts with no behaviour.
    void installSqlcmd(const std::string& script = "", const std::string& behaviour = "");
    // bcp records when it started, fails when its data or format file is not on disk, then
    // runs `behaviour`. The harness starts with a load that succeeds.
    void installBcp(const std::string& behaviour = "echo '1 rows copied.'");

    // The archive in the working directory (the local case).
    void placeLocalArchive(const std::vector<ArchiveEntry>& entries);
    // The archive served at the download URL (the download case).
    void serveArchive(const std::vector<ArchiveEntry>& entries);

    // Runs the install task to its end; the console output lands in `console`. An install
    // task that does not end fails the test and is stopped.
    void run();
    // Runs the install task up to its fatal stop, calls `atFatalStop` (when set), then ends
    // the stop context (unless the fatal stop did) and waits for the task to return. Fails
    // the test when the fatal stop never comes.
    void runUntilFatalStop();
    std::function<void()> atFatalStop;

    // When the fake tools ran, in nanoseconds since the epoch (-1: no record): sqlcmd's
    // end by script file name, bcp's start by target ("<db>.dbo.<table>").
    long long sqlcmdEnded(const std::string& script) const;
    long long bcpStarted(const std::string& table) const;

    // The bodies of the status posts received.
    std::vector<std::string> statusBodies() const;
    // The status post body this install is expected to send with `status`.
    std::string expectedStatusBody(const std::string& status) const;

    std::string dataset() const { return map + "/BDATASET"; }

    TempFolder root;
    std::string map;
    std::string work;
    BuildSettings settings;
    std::string archive;
    std::string archivePath;  // on the server, without the query
    std::string url;

    HttpTestServer server;
    FakeToolFolder tools;
    LogCapture log;
    StopContext ctx;
    RunEnd runEnd;
    BarList bars;
    OneShotSignal binReady;
    ErrorTally errors;
    http::Client client{http::ClientOptions{}};

    std::string console;
    bool returnedBeforeStop = false;  // runUntilFatalStop: the task ended before the stop

private:
    InstallInputs inputs();
    std::string stamps() const { return root / "stamps"; }

    std::string savedWorkingDirectory_;
};

// True when `wanted` occur in `messages` in this order (others may come between).
bool inOrder(const std::vector<std::string>& messages, const std::vector<std::string>& wanted);
// How many of `messages` begin with `prefix`.
int countStartingWith(const std::vector<std::string>& messages, const std::string& prefix);
