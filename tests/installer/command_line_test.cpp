#include <gtest/gtest.h>

#include "installer/command_line.h"
#include "installer/settings.h"
#include "installer/usage.h"

TEST(CommandLine, OnlyTheExactRequestsAreUnderstood) {
    using Request = CommandLine::Request;
    struct Case {
        std::vector<std::string> arguments;
        Request request;
        const char* problem;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLine commandLine = parseCommandLine(c.arguments);
        EXPECT_EQ(commandLine.request, c.request);
        EXPECT_EQ(commandLine.problem, c.problem);
    }
}

TEST(CommandLine, UsageAndVersionNameTheBuildSettingsButNeverTheKey) {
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
        for (const std::string& part : {std::string("MOBILE"), std::string("https://blob.example"),
                                        std::string("https://cdn.example"), std::string("https://status.example"),
                                        "Daily log: " + mapPaths(settings).logFolder + " "}) {
            EXPECT_NE(text.find(part), std::string::npos) << part;
        }
        EXPECT_EQ(text.find(settings.functionKey), std::string::npos);
    }
    EXPECT_NE(usageText(settings).find("--exit-when-done"), std::string::npos);
    EXPECT_EQ(versionText(settings).rfind("mapdata-installer 1.", 0), 0u);
}
