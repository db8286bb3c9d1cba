// Process set-up and the main task: the command line, then start-up, the application
// gate, and the wait for the stop signal. Everything else runs in the install task.
#include "installer/command_line.h"
#include "installer/settings.h"
#include "installer/startup.h"
#include "installer/usage.h"
#include "platform/console.h"
#include "platform/process_setup.h"
#include "platform/program_entry.h"

int programMain(const std::vector<std::string>& arguments) {
    platform::openMissingStandardStreams();
    platform::survivePipesClosedByTheReader();
    // Read before any start-up work: help, the version and a refused command line touch
    // nothing (no network, no folder, no log, no child process).
    const CommandLine commandLine = parseCommandLine(arguments);
    RunEnd::Mode mode = RunEnd::Mode::atStopSignal;
    switch (commandLine.request) {
        case CommandLine::Request::help:
            return platform::writeOut(usageText(compiledSettings())) ? 0 : 1;
        case CommandLine::Request::version:
            return platform::writeOut(versionText(compiledSettings())) ? 0 : 1;
        case CommandLine::Request::refused:
            platform::writeErr("mapdata-installer: " + commandLine.problem + "\n\n" + usageText(compiledSettings()));
            return 2;
        case CommandLine::Request::install:
            mode = RunEnd::Mode::atStopSignal;
            break;
        case CommandLine::Request::installExitWhenDone:
            mode = RunEnd::Mode::whenDone;
            break;
    }
    // Never returns: the process ends with the status the run's end gives.
    runInstaller(compiledSettings(), mode, commandLine.appWaitLimit);
}
