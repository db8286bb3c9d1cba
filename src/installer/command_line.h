#pragma once
// The program's command line. A run without arguments installs, as it always has; every
// other request must be spelled exactly, so that a mistyped or unknown option can never
// start an install (which replaces the dataset and reloads the tables).
#include <string>
#include <vector>

struct CommandLine {
    enum class Request {
        install,             // install, then wait for the stop signal
        installExitWhenDone, // install, then exit with a status that tells the outcome
        help,                // the usage on standard output
        version,             // the version and the build settings on standard output
        refused,             // the usage on standard error; nothing else happens
    };
    Request request = Request::install;
    std::string problem;  // why a refused command line was refused
};

// `arguments` leaves out the program name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);
