/*
 * Checks how parseCommandLine turns arguments into a request, and what the usage and version texts
 * show. The first test is a table: a row gives the arguments, the expected request, the exact
 * problem text and, where it matters, the wait for the client applications. The second test builds
 * both texts from sample settings, looks for the parts a user needs and makes sure that the
 * function key is absent.
 */
#include <gtest/gtest.h>

#include "installer/command_line.h"
#include "installer/settings.h"
#include "installer/usage.h"

// Options are matched exactly, apart from the quiet switches, whose case is ignored. Help and
// version must stand alone, and even a repeated --help is refused. When several things are wrong
// the first one met is reported: "extra" before "--version" is named as unknown.
TEST(CommandLine, OnlyTheExactRequestsAreUnderstood) {
    using Request = CommandLine::Request;
    using std::chrono::minutes;
    struct Case {
        std::vector<std::string> arguments;
        Request request;
        // Empty for a request that is understood. An argument is quoted with its control
        // characters escaped, so that printing the message cannot send them to the terminal.
        const char* problem;
        // Rows without --wait-for-apps leave this out and so expect the parser's default.
        minutes appWaitLimit = CommandLine::defaultAppWaitLimit;
    };
    // --exit-when-done may be repeated, but --wait-for-apps may not, even with the same value. The
    // argument after --wait-for-apps is always taken as its value, so a following
    // "--exit-when-done" is reported as bad minutes. The limit of 10080 minutes is seven days;
    // 10081 is refused, and so is a number of twenty digits, which would not fit in 64 bits and
    // must not wrap round to a small one.
    const Case cases[] = {
        {{}, Request::install, ""},
        {{"--exit-when-done"}, Request::installExitWhenDone, ""},
        {{"--exit-when-done", "--exit-when-done"}, Request::installExitWhenDone, ""},
        {{"--help"}, Request::help, ""},
        {{"-h"}, Request::help, ""},
        {{"/?"}, Request::help, ""},
        {{"--version"}, Request::version, ""},
        {{"--HELP"}, Request::refused, "unknown argument \"--HELP\""},
        {{"-help"}, Request::refused, "unknown argument \"-help\""},
        {{"--exit-when-done=1"}, Request::refused, "unknown argument \"--exit-when-done=1\""},
        {{""}, Request::refused, "unknown argument \"\""},
        {{"install"}, Request::refused, "unknown argument \"install\""},
        {{"\x1b[2J"}, Request::refused, "unknown argument \"\\x1b[2J\""},
        {{"--exit-when-done", "now"}, Request::refused, "unknown argument \"now\""},
        {{"--help", "--help"}, Request::refused, "--help takes no other argument"},
        {{"--exit-when-done", "-h"}, Request::refused, "-h takes no other argument"},
        {{"--version", "--exit-when-done"}, Request::refused, "--version takes no other argument"},
        {{"extra", "--version"}, Request::refused, "unknown argument \"extra\""},
        // The silent switches of habit: only /quiet and /silent, in any case, with - or /.
        {{"/quiet"}, Request::installExitWhenDone, ""},
        {{"-QUIET"}, Request::installExitWhenDone, ""},
        {{"/Silent"}, Request::installExitWhenDone, ""},
        {{"-silent", "--exit-when-done"}, Request::installExitWhenDone, ""},
        {{"--quiet"}, Request::refused, "unknown argument \"--quiet\""},
        {{"/qn"}, Request::refused, "unknown argument \"/qn\""},
        {{"/S"}, Request::refused, "unknown argument \"/S\""},
        {{"/quiet:yes"}, Request::refused, "unknown argument \"/quiet:yes\""},
        // The wait for the client applications, only in a run that exits when done.
        {{"--exit-when-done", "--wait-for-apps", "0"}, Request::installExitWhenDone, "", minutes(0)},
        {{"--wait-for-apps", "15", "/quiet"}, Request::installExitWhenDone, "", minutes(15)},
        {{"--exit-when-done", "--wait-for-apps", "10080"}, Request::installExitWhenDone, "", minutes(10080)},
        {{"--wait-for-apps", "15"}, Request::refused, "--wait-for-apps goes only with --exit-when-done"},
        {{"--exit-when-done", "--wait-for-apps"}, Request::refused, "--wait-for-apps needs MINUTES"},
        {{"--exit-when-done", "--wait-for-apps", "10081"},
         Request::refused,
         "--wait-for-apps takes whole minutes from 0 to 10080, not \"10081\""},
        {{"--exit-when-done", "--wait-for-apps", "99999999999999999999"},
         Request::refused,
         "--wait-for-apps takes whole minutes from 0 to 10080, not \"99999999999999999999\""},
        {{"--exit-when-done", "--wait-for-apps", "-5"},
         Request::refused,
         "--wait-for-apps takes whole minutes from 0 to 10080, not \"-5\""},
        {{"--exit-when-done", "--wait-for-apps", "1.5"},
         Request::refused,
         "--wait-for-apps takes whole minutes from 0 to 10080, not \"1.5\""},
        {{"--exit-when-done", "--wait-for-apps", ""},
         Request::refused,
         "--wait-for-apps takes whole minutes from 0 to 10080, not \"\""},
        {{"--exit-when-done", "--wait-for-apps", "--exit-when-done"},
         Request::refused,
         "--wait-for-apps takes whole minutes from 0 to 10080, not \"--exit-when-done\""},
        {{"--exit-when-done", "--wait-for-apps", "5", "--wait-for-apps", "5"},
         Request::refused,
         "--wait-for-apps is given twice"},
        {{"--wait-for-apps=5", "--exit-when-done"}, Request::refused, "unknown argument \"--wait-for-apps=5\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLine commandLine = parseCommandLine(c.arguments);
        EXPECT_EQ(commandLine.request, c.request);
        EXPECT_EQ(commandLine.problem, c.problem);
        // The limit has no meaning for the other requests, so it is compared only here.
        if (c.request == Request::installExitWhenDone) {
            EXPECT_EQ(commandLine.appWaitLimit, c.appWaitLimit);
        }
    }
}

// Both texts may be copied into a support request, so they name the endpoints and the log folder
// but must leave out the key.
TEST(CommandLine, UsageAndVersionNameTheBuildSettingsButNeverTheKey) {
    // The key needs a value that could not turn up in the texts by chance, or the search for it
    // would prove nothing.
    const BuildSettings settings{.pkg = "MOBILE",
                                 .ver = "B",
                                 .env = "",
                                 .mapFolder = "/var/lib/MapData",
                                 .blobEndpoint = "https://blob.example",
                                 .cdnEndpoint = "https://cdn.example",
                                 .statusEndpoint = "https://status.example",
                                 .functionKey = "c2VjcmV0LWZ1bmN0aW9uLWtleQ"};
    for (const std::string& text : {usageText(settings), versionText(settings)}) {
        SCOPED_TRACE(text);
        // The space after the log folder makes sure that the path ends there and is not the start
        // of a longer one.
        for (const std::string& part :
             {std::string("MOBILE"), std::string("https://blob.example"), std::string("https://cdn.example"),
              std::string("https://status.example"), "Daily log: " + mapPaths(settings).logFolder + " "}) {
            EXPECT_NE(text.find(part), std::string::npos) << part;
        }
        EXPECT_EQ(text.find(settings.functionKey), std::string::npos);
    }
    // The options are looked for in the usage text alone; the version text need not list them.
    for (const char* option : {"--exit-when-done", "--wait-for-apps MINUTES", "/quiet, /silent"}) {
        EXPECT_NE(usageText(settings).find(option), std::string::npos) << option;
    }
    // Fixes the program name and the major version at the very start of the text, and leaves the
    // rest of the version free to change.
    EXPECT_EQ(versionText(settings).rfind("mapdata-installer 1.", 0), 0u);
}
