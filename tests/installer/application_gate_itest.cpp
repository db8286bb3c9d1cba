/*
 * Runs checkOpen against a shell script that stands in for `tasklist`, so the verdict can be
 * tested without the real tool. The application counts as closed when the tool exits with zero and
 * prints "No tasks are running"; the other outcomes tested here come back as a failure whose text
 * is compared. FakeToolFolder also records the arguments of its runs, which shows how the command
 * was split.
 */
#include <gtest/gtest.h>

#include "installer/application_gate.h"
#include "support/fake_tools.h"

// The third script differs from the first in the case of "no", so the match is case-sensitive. The
// fourth prints the right words but exits with 1, and the exit code wins.
TEST(CheckOpen, TellsFromTheToolsOutputAndExitCodeWhetherTheApplicationRuns) {
    struct Case {
        const char* script;
        const char* failure;  // empty: the application does not run
    } cases[] = {
        {"echo 'INFO: No tasks are running which match the specified criteria.'\n", ""},
        {"printf 'Image Name  PID\\r\\nV1Erurur.exe  42\\r\\n'\n",
         "error determining if V1Erurur.exe is running. output: [Image Name  PID\r\nV1Erurur.exe  42\r\n]"},
        {"echo 'INFO: no tasks are running'\n",
         "error determining if V1Erurur.exe is running. output: [INFO: no tasks are running\n]"},
        {"echo 'No tasks are running' ; exit 1\n",
         "error executing [tasklist /fi imagename eq V1Erurur.exe]: exit status 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        FakeToolFolder tools;
        tools.install("tasklist", c.script);
        const MaybeFailure failure = checkOpen("V1Erurur.exe");
        if (*c.failure == '\0') {
            EXPECT_FALSE(failure.has_value()) << failure->text();
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->text(), c.failure);
        }
    }
}

TEST(CheckOpen, PassesTheImageNameFilterAsTwoArguments) {
    FakeToolFolder tools;
    tools.install("tasklist", "echo 'No tasks are running'");
    EXPECT_FALSE(checkOpen("ZEZED.Client.Shell.exe").has_value());
    // The filter has to stay one argument despite its spaces.
    EXPECT_EQ(tools.runsOf("tasklist"),
              (std::vector<std::vector<std::string>>{{"/FI", "ImageName eq ZEZED.Client.Shell.exe"}}));
}

TEST(CheckOpen, AToolThatCannotStartIsAStillOpenFailureNamingTheTool) {
    FakeToolFolder tools;
    tools.installBroken("tasklist");
    const MaybeFailure failure = checkOpen("V1Erurur.exe");
    ASSERT_TRUE(failure.has_value());
    // Only the start is compared, as the reason after the colon comes from the system.
    EXPECT_EQ(failure->text().rfind("error executing [tasklist /fi imagename eq V1Erurur.exe]: ", 0), 0u);
    EXPECT_NE(failure->text().find("tasklist"), std::string::npos);
}
