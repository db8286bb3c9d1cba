#pragma once
// What the tool relay needs from the system it runs on: its own arguments and file, the
// working folder, the environment, and its standard output and error.
#include <string>
#include <string_view>
#include <vector>

namespace relay {

// The arguments after the program name, in UTF-8, as the program's C runtime splits
// its command line.
std::vector<std::string> arguments(int argc, char** argv);
// The file this program was started from.
std::string ownFile();
std::string workingFolder();
// Every variable of the environment, as NAME=VALUE.
std::vector<std::string> environment();
// Writes all of `data` to standard output or standard error, unchanged (no newline
// translation).
void writeOutput(std::string_view data);
void writeError(std::string_view data);
// Appends `line` to the file at `path` (made when missing) in one write, so that the
// lines of relays running at once never mix; failures are ignored.
void appendLine(const std::string& path, std::string_view line);

}  // namespace relay
