#include "installer/command_line.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "common/ascii_text.h"
#include "common/printable_text.h"

namespace {

constexpr const char* waitForApps = "--wait-for-apps";

bool asksForHelp(const std::string& argument) { return argument == "--help" || argument == "-h" || argument == "/?"; }

// --exit-when-done, and the silent switches that deployment tools and administrators
// pass to installers by habit: /quiet and /silent, in any case, with - or /.
bool asksToExitWhenDone(const std::string& argument) {
    if (argument == "--exit-when-done") return true;
    if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) return false;
    const std::string name = lowerAscii(argument.substr(1));
    return name == "quiet" || name == "silent";
}

// Whole minutes in decimal digits, at most the longest limit.
std::optional<std::chrono::minutes> parseMinutes(const std::string& text) {
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    const std::chrono::minutes minutes{std::stol(text)};
    if (minutes > CommandLine::longestAppWaitLimit) return std::nullopt;
    return minutes;
}

CommandLine asking(CommandLine::Request request) {
    CommandLine commandLine;
    commandLine.request = request;
    return commandLine;
}

CommandLine refused(std::string problem) {
    CommandLine commandLine = asking(CommandLine::Request::refused);
    commandLine.problem = std::move(problem);
    return commandLine;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    using Request = CommandLine::Request;
    if (arguments.empty()) return asking(Request::install);

    // Help and version stand alone: with anything beside them it is unclear whether the
    // caller meant to install.
    if (arguments.size() == 1 && asksForHelp(arguments[0])) return asking(Request::help);
    if (arguments.size() == 1 && arguments[0] == "--version") return asking(Request::version);

    // The switches that exit when done may be repeated (scripts that add one to a fixed
    // command line); --wait-for-apps comes once, with its value, and only beside them.
    bool exitWhenDone = false;
    std::optional<std::chrono::minutes> appWaitLimit;
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        if (asksToExitWhenDone(*argument)) {
            exitWhenDone = true;
        } else if (*argument == waitForApps) {
            if (appWaitLimit) return refused(std::string(waitForApps) + " is given twice");
            if (std::next(argument) == arguments.end()) return refused(std::string(waitForApps) + " needs MINUTES");
            ++argument;
            appWaitLimit = parseMinutes(*argument);
            if (!appWaitLimit) {
                return refused(std::string(waitForApps) + " takes whole minutes from 0 to " +
                               std::to_string(CommandLine::longestAppWaitLimit.count()) + ", not " +
                               quotedText(*argument));
            }
        } else if (asksForHelp(*argument) || *argument == "--version") {
            return refused(*argument + " takes no other argument");
        } else {
            return refused("unknown argument " + quotedText(*argument));
        }
    }
    if (!exitWhenDone) return refused(std::string(waitForApps) + " goes only with --exit-when-done");
    CommandLine commandLine = asking(Request::installExitWhenDone);
    commandLine.appWaitLimit = appWaitLimit.value_or(CommandLine::defaultAppWaitLimit);
    return commandLine;
}
