// The application gate of a run that exits when done, against a stand-in tasklist whose
// answers follow a script: which application runs at each check.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "installer/application_gate.h"
#include "platform/process_self.h"
#include "support/fake_tools.h"
#include "support/host_path.h"
#include "support/log_capture.h"
#include "support/stdout_capture.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

const std::string noTasks = "echo 'INFO: No tasks are running which match the specified criteria.'";

// A tasklist that, at the n-th run (counted from 1), lists the application when `when`
// (a shell test on $n) holds for its image name, and otherwise reports no tasks.
class ScriptedTasklist {
public:
    // Both arguments are shell tests pasted into the script. Every tasklist run is a process of
    // its own, so the count is kept in a file: the first run finds none, takes 0 and writes 1.
    // Both applications share this count. The second argument of the call selects the branch by
    // the image name at its end; a test that holds prints a listing and exits, otherwise the
    // script falls through to the "no tasks" line.
    ScriptedTasklist(const std::string& v1Runs, const std::string& zezedRuns) {
        const std::string counter = hostPath(state_ / "runs");
        tools_.install("tasklist",
                       "n=$(( $(cat '" + counter +
                           "' 2>/dev/null || echo 0) + 1 ))\n"
                           "echo $n > '" +
                           counter +
                           "'\n"
                           "case \"$2\" in\n"
                           "  *V1Erurur.exe) if " +
                           v1Runs +
                           "; then printf 'Image Name  PID\\r\\nV1Erurur.exe  41\\r\\n'; exit 0; fi;;\n"
                           "  *ZEZED.Client.Shell.exe) if " +
                           zezedRuns +
                           "; then printf 'Image Name  PID\\r\\nZEZED.Client.Shell.exe  42\\r\\n'; exit 0; fi;;\n"
                           "esac\n" +
                           noTasks + "\n");
    }
    // Counts the runs for both applications together, as $n does.
    std::size_t runs() const { return tools_.runsOf("tasklist").size(); }

private:
    TempFolder state_;
    FakeToolFolder tools_;
};

// The shell commands `true` and `false`, used as tests that ignore $n.
const std::string alwaysOpen = "true";
const std::string neverOpen = "false";

int countStartingWith(const std::vector<std::string>& messages, const std::string& prefix) {
    int count = 0;
    // rfind from position 0 can match only at the start, so this is a prefix test that does not
    // scan the rest of the message.
    for (const std::string& message : messages) count += message.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Used as prefixes of log entries and as parts of the console text, so whatever follows them in a
// message is left unchecked.
const std::string v1Open = "Error: EXE still open: error determining if V1Erurur.exe is running.";
const std::string zezedOpen = "Error: EXE still open: error determining if ZEZED.Client.Shell.exe is running.";

TEST(UnattendedGate, GoesOnOnceTheApplicationsCloseWithoutAPrompt) {
    LogCapture log;
    ScriptedTasklist tasklist("[ $n -eq 1 ]", neverOpen);  // open at the first check only
    StdoutCapture console;
    const StopContext ctx;

    // The pause is short to keep the test quick, and the reminder far off, so that no repeated
    // entry adds to the two messages expected below.
    EXPECT_EQ(runUnattendedApplicationGate(ctx, {.limit = 60min, .pause = 10ms, .reminder = 5min}),
              GateOutcome::closed);

    // An open V1Erurur.exe ends a check before ZEZED.Client.Shell.exe is looked up: one run for
    // the first check, two for the second.
    EXPECT_EQ(tasklist.runs(), 3u) << "V1Erurur.exe open; then V1Erurur.exe and ZEZED.Client.Shell.exe closed";
    const std::vector<std::string> messages = log.messages();
    // An ASSERT, because the lines below index into the messages.
    ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
    EXPECT_EQ(messages[0], "Waiting up to 60 min for the client applications to close (unattended: no prompt)\r\n");
    EXPECT_EQ(messages[1].rfind(v1Open, 0), 0u);
    const std::string text = console.text();
    EXPECT_EQ(occurrences(text, v1Open), 1) << text;
    EXPECT_EQ(occurrences(text, "Please close all Zaroduri Applications\n"), 1) << text;
    EXPECT_EQ(text.find("Press enter"), std::string::npos) << "nobody would answer";
}

// Each state (which application holds the gate) shows on the console once; the log
// repeats it only once a reminder is due.
TEST(UnattendedGate, LogsTheStateWhenItChangesAndAgainOnlyAtEachReminder) {
    // The entry counts follow from the script: V1Erurur.exe holds the gate for two checks and
    // ZEZED.Client.Shell.exe for three. With a reminder due at every check each of these is
    // logged, 2 and 3; with none due only the first of each, 1 and 1.
    struct Case {
        const char* name;
        std::chrono::steady_clock::duration reminder;
        int v1Entries;
        int zezedEntries;
    };
    const Case cases[] = {
        {"no reminder due", 1h, 1, 1},
        {"a reminder due at every check", 0s, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // V1Erurur.exe at the first two checks, then ZEZED.Client.Shell.exe three times;
        // tasklist runs 1 and 2 check V1Erurur.exe, then two runs a check.
        ScriptedTasklist tasklist("[ $n -le 2 ]", "[ $n -le 8 ]");
        StdoutCapture console;
        const StopContext ctx;

        EXPECT_EQ(runUnattendedApplicationGate(ctx, {.limit = 1h, .pause = 1ms, .reminder = c.reminder}),
                  GateOutcome::closed);

        const std::vector<std::string> messages = log.messages();
        EXPECT_EQ(countStartingWith(messages, v1Open), c.v1Entries) << ::testing::PrintToString(messages);
        EXPECT_EQ(countStartingWith(messages, zezedOpen), c.zezedEntries) << ::testing::PrintToString(messages);
        EXPECT_EQ(countStartingWith(messages, "Waiting up to "), 1);
        const std::string text = console.text();
        // Holds for both reminders: a repeated log entry must not reach the console again.
        EXPECT_EQ(occurrences(text, v1Open), 1) << text;
        EXPECT_EQ(occurrences(text, zezedOpen), 1) << text;
    }
}

TEST(UnattendedGate, GivesUpWhenAnApplicationStillRunsAtTheLimit) {
    struct Case {
        const char* name;
        std::chrono::steady_clock::duration limit;
        const char* limitText;
    };
    // A limit of zero still makes one check, and is given in minutes. 300 ms is not a whole number
    // of minutes, so it is given in seconds, cut down to 0.
    const Case cases[] = {
        {"zero checks once", 0s, "0 min"},
        {"a limit of its own", 300ms, "0 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ScriptedTasklist tasklist(alwaysOpen, neverOpen);
        const StopContext ctx;
        const auto began = std::chrono::steady_clock::now();

        EXPECT_EQ(runUnattendedApplicationGate(ctx, {.limit = c.limit, .pause = 20ms, .reminder = 5min}),
                  GateOutcome::limitReached);

        // The gate must not give up early; there is no upper bound, as a tasklist run can be slow.
        EXPECT_GE(std::chrono::steady_clock::now() - began, c.limit);
        // With the other limit the number of runs depends on the speed of the machine. Here it is
        // 1, because V1Erurur.exe is open and the second application is not looked up.
        if (c.limit == 0s) {
            EXPECT_EQ(tasklist.runs(), 1u);
        }
        const std::vector<std::string> messages = log.messages();
        ASSERT_FALSE(messages.empty());
        // The message names the same status that the platform gives for "try again later", so the
        // expected number is not written out here.
        EXPECT_EQ(messages.back(), std::string("Client applications still open after ") + c.limitText +
                                       ": nothing installed, try again later (exit status " +
                                       std::to_string(platform::tryAgainLaterExitStatus()) + ")\r\n");
    }
}

TEST(UnattendedGate, EndsAtTheStopSignal) {
    LogCapture log;
    ScriptedTasklist tasklist(alwaysOpen, neverOpen);
    StopContext ctx;
    // The thread uses `ctx` by reference, so the context is declared before it and must outlive
    // it.
    std::thread stopper([&] {
        std::this_thread::sleep_for(200ms);
        ctx.stop();
    });
    const auto began = std::chrono::steady_clock::now();
    // Limit and pause are both an hour, so a return within the bound below shows that the stop
    // signal cuts the pause short.
    EXPECT_EQ(runUnattendedApplicationGate(ctx, {.limit = 1h, .pause = 1h, .reminder = 5min}), GateOutcome::stopped);
    // Generous: under Wine a tasklist run alone takes a few seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
    // A std::thread destroyed while still joinable terminates the program. The checks above are
    // EXPECTs, so a failed one still gets here.
    stopper.join();
}

}  // namespace
