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
    std::string output;     // everything the program wrote to its standard output
    MaybeFailure failure;   // "exit status N", or why the program could not be started
    bool started = false;   // false when the program never ran: then there is no output
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace platform
