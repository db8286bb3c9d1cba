#include "installer/command_line.h"

#include <algorithm>

#include "common/printable_text.h"

namespace {

constexpr const char* exitWhenDone = "--exit-when-done";

bool asksForHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h" || argument == "/?";
}

CommandLine asking(CommandLine::Request request) { return CommandLine{.request = request, .problem = {}}; }

CommandLine refused(std::string problem) {
    return CommandLine{.request = CommandLine::Request::refused, .problem = std::move(problem)};
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    using Request = CommandLine::Request;
    if (arguments.empty()) return asking(Request::install);

    // Help and version stand alone: with anything beside them it is unclear whether the
    // caller meant to install.
    if (arguments.size() == 1 && asksForHelp(arguments[0])) return asking(Request::help);
    if (arguments.size() == 1 && arguments[0] == "--version") return asking(Request::version);

    // --exit-when-done may be repeated (scripts that add it to a fixed command line), but
    // combines with nothing else.
    const auto notExitWhenDone = std::find_if(arguments.begin(), arguments.end(),
                                              [](const std::string& argument) { return argument != exitWhenDone; });
    if (notExitWhenDone == arguments.end()) return asking(Request::installExitWhenDone);
    if (arguments.size() > 1 && (asksForHelp(*notExitWhenDone) || *notExitWhenDone == "--version")) {
        return refused(*notExitWhenDone + " takes no other argument");
    }
    return refused("unknown argument \"" + escapeControlCharacters(*notExitWhenDone) + "\"");
}
