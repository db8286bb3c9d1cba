#pragma once
// The program's command line. A run without arguments installs, as it always has; every
// other request must be spelled exactly, so that a mistyped or unknown option can never
// start an install (which replaces the dataset and reloads the tables).
#include <chrono>
#include <string>
#include <vector>

struct CommandLine {
    enum class Request {
        install,              // install, then wait for the stop signal
        installExitWhenDone,  // install, then exit with a status that tells the outcome
        help,                 // the usage on standard output
        version,              // the version and the build settings on standard output
        refused,              // the usage on standard error; nothing else happens
    };
    static constexpr std::chrono::minutes defaultAppWaitLimit{60};
    // Anything beyond a week is taken for a mistake rather than a plan.
    static constexpr std::chrono::minutes longestAppWaitLimit{7 * 24 * 60};

    Request request = Request::install;
    // In a run that exits when done: how long the application gate waits for the client
    // applications to close before the run gives up (--wait-for-apps).
    std::chrono::minutes appWaitLimit = defaultAppWaitLimit;
    std::string problem;  // why a refused command line was refused
};

// `arguments` leaves out the program name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);
