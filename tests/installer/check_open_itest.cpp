/*
 * Runs checkOpen with a `tasklist` shell script placed first on the PATH, and checks its verdict,
 * its failure texts and the arguments it passes. FakeTasklist changes the PATH of the whole
 * process for as long as it lives, so two of them must not overlap in different threads.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>

#include "installer/application_gate.h"
#include "support/temp_folder.h"

namespace {

// Puts a `tasklist` of the test's own first on the search path for one test.
class FakeTasklist {
public:
    // An empty script installs no tool at all, leaving an empty folder in front of the system's
    // own. /usr/bin and /bin stay on the path because the scripts need `dirname` and the shell.
    explicit FakeTasklist(const std::string& script) : savedPath_(std::getenv("PATH")) {
        if (!script.empty()) {
            const std::string path = folder_ / "tasklist";
            writeTextFile(path, "#!/bin/sh\n" + script);
            ::chmod(path.c_str(), 0755);
        }
        ::setenv("PATH", (folder_.path() + ":/usr/bin:/bin").c_str(), 1);
    }
    // The body runs before the members are destroyed, so the PATH stops naming the folder before
    // the folder goes.
    ~FakeTasklist() { ::setenv("PATH", savedPath_.c_str(), 1); }
    std::string argumentsFile() const { return folder_ / "arguments"; }

private:
    TempFolder folder_;
    std::string savedPath_;
};

}  // namespace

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
        FakeTasklist tasklist(c.script);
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
    // Writes one argument per line in angle brackets, next to the script itself. A filter split at
    // its spaces would show up as several lines.
    FakeTasklist recording("for argument in \"$@\"; do echo \"<$argument>\"; done > \"$(dirname \"$0\")/arguments\"\n"
                           "echo 'No tasks are running'\n");
    EXPECT_FALSE(checkOpen("ZEZED.Client.Shell.exe").has_value());
    EXPECT_EQ(readTextFile(recording.argumentsFile()), "</FI>\n<ImageName eq ZEZED.Client.Shell.exe>\n");
}

TEST(CheckOpen, AToolThatCannotStartIsAStillOpenFailureNamingTheTool) {
    // Relies on the system folders having no `tasklist` of their own.
    FakeTasklist nothing("");
    const MaybeFailure failure = checkOpen("V1Erurur.exe");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->text().rfind("error executing [tasklist /fi imagename eq V1Erurur.exe]: ", 0), 0u);
    EXPECT_NE(failure->text().find("tasklist"), std::string::npos);
}
