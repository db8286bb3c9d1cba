#pragma once
// Runs a program found through the executable search path (never the working
// directory), with a list of arguments passed as they are (no shell), its standard
// output captured, its standard input and standard error on the null device, and waits
// until it ends.
#include <string>
#include <vector>

#include "common/failure.h"

namespace platform {

struct ProgramRun {
    std::string output;    // everything the program wrote to its standard output
    MaybeFailure failure;  // "exit status N", or why the program could not be started
    bool started = false;  // false when the program never ran: then there is no output
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

// Ends every program that runProgram started and that still runs, together with the
// programs each of those started in turn (on POSIX its process group, on Windows the job
// every child runs in), and refuses every later start: the installer calls it on the
// stop signal, before the process ends, so that no tool goes on loading a table behind
// its back. On Windows the job also ends them when the process ends in any other way.
void endChildPrograms();

}  // namespace platform
