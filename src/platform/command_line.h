#pragma once
// The program's arguments as UTF-8 texts.
#include <string>
#include <vector>

namespace platform {

// The arguments after the program name. On Windows they are read from the process's
// UTF-16 command line, so that no text depends on the code page; `argc` and `argv` are
// what main received and are used elsewhere.
std::vector<std::string> commandLineArguments(int argc, char* argv[]);

}  // namespace platform
