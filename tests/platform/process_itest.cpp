// runProgram with real child processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "platform/process.h"
#include "support/environment.h"
#include "support/fake_tools.h"
#include "support/script_program.h"
#include "support/temp_folder.h"
#include "support/wine.h"

namespace {

namespace fs = std::filesystem;

// Sets the working directory for one test.
class WorkingDirectoryScope {
public:
    explicit WorkingDirectoryScope(const std::string& path) : saved_(fs::current_path()) { fs::current_path(path); }
    ~WorkingDirectoryScope() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

void writeScript(const std::string& path, const std::string& body) {
    writeTextFile(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
}

std::string runOutput(const std::string& program, const std::vector<std::string>& arguments) {
    platform::ProgramRun run = platform::runProgram(program, arguments);
    EXPECT_FALSE(run.failure) << run.failure->text();
    return run.output;
}

TEST(RunProgram, PassesEachArgumentAsItStands) {
    const std::vector<std::string> arguments = {"%s",    "two words", "",           "\"quoted\"",
                                                "$HOME", "a\\b",      "line\nfeed", "*"};
    std::string expected;
    for (const std::string& argument : arguments) expected += "<" + argument + ">";
    FakeToolFolder tools;
    tools.install("show-arguments", "printf '<%s>' \"$@\"");

    EXPECT_EQ(runOutput("show-arguments", arguments), expected);
}

TEST(RunProgram, SearchesOnlyAbsoluteFoldersOfThePath) {
    if (const std::optional<std::string> why = whyLinuxToolsCannotRun()) GTEST_SKIP() << *why;
    TempFolder folder;
    fs::create_directories(folder / "work/bin");
    fs::create_directories(folder / "tools");
    writeScript(folder / "work/probe-tool", "echo from the working directory");
    writeScript(folder / "work/bin/probe-tool", "echo from a relative folder");
    writeScript(folder / "tools/probe-tool", "echo from the tools folder");
    fs::create_directories(folder / "folder-named-like-it/probe-tool");
    WorkingDirectoryScope inWork(folder / "work");

    {
        EnvironmentScope path("PATH", ":.:bin::" + folder / "folder-named-like-it");
        const platform::ProgramRun run = platform::runProgram("probe-tool", {});
        ASSERT_TRUE(run.failure);
        EXPECT_EQ(run.failure->text(), "exec: \"probe-tool\": executable file not found in $PATH");
        EXPECT_EQ(run.output, "");
    }
    {
        EnvironmentScope path("PATH", ":.:bin:" + folder / "folder-named-like-it" + ":" + folder / "tools");
        EXPECT_EQ(runOutput("probe-tool", {}), "from the tools folder\n");
    }
}

TEST(RunProgram, ReportsWhyAProgramCannotStart) {
    if (const std::optional<std::string> why = whyLinuxToolsCannotRun()) GTEST_SKIP() << *why;
    TempFolder folder;
    writeTextFile(folder / "not-a-program",
                  "\x7f"
                  "ELF but not really");
    fs::permissions(folder / "not-a-program", fs::perms::owner_all);
    EnvironmentScope path("PATH", folder.path());

    const platform::ProgramRun run = platform::runProgram("not-a-program", {});

    ASSERT_TRUE(run.failure);
    EXPECT_EQ(run.failure->text(), "exec: \"" + folder / "not-a-program" + "\": Exec format error");
}

TEST(RunProgram, ReadsOutputLargerThanAPipeHolds) {
    // Well beyond what a pipe buffers (64 KiB on Linux, 4 KiB for a Windows pipe made with
    // the default size): a reader that stopped early or waited for the exit first would
    // leave the child blocked on a full pipe and itself waiting for ever. Under Wine the
    // bytes come from the tool relay, a Windows program writing to the pipe.
    constexpr int size = 3 * 1024 * 1024 + 1;
    FakeToolFolder tools;
    tools.install("chatty-tool", "head -c " + std::to_string(size) + " /dev/zero | tr '\\0' x");
    EXPECT_EQ(runOutput("chatty-tool", {}), std::string(size, 'x'));
}

TEST(RunProgram, GivesTheNullDeviceForInputAndDiscardsStandardError) {
    if (const std::optional<std::string> why = whyLinuxToolsCannotRun()) GTEST_SKIP() << *why;
    EXPECT_EQ(runOutput("cat", {}), "");
    EXPECT_EQ(runOutput("sh", {"-c", "echo out; echo err >&2; read line || echo at end of input"}),
              "out\nat end of input\n");
}

TEST(RunProgram, ExitCodesAndSignalsBecomeFailures) {
    if (const std::optional<std::string> why = whyLinuxToolsCannotRun()) GTEST_SKIP() << *why;
    struct Case {
        std::string script;
        std::string failure;  // empty: success
        std::string output;
    };
    const std::vector<Case> cases = {
        {"echo done", "", "done\n"},
        {"echo partial; exit 1", "exit status 1", "partial\n"},
        {"exit 255", "exit status 255", ""},
        {"echo before; kill -TERM $$", "signal: terminated", "before\n"},
        {"kill -KILL $$", "signal: killed", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const platform::ProgramRun run = platform::runProgram("sh", {"-c", c.script});
        EXPECT_EQ(run.failure ? run.failure->text() : "", c.failure);
        EXPECT_EQ(run.output, c.output);
    }
}

TEST(RunProgram, TheChildInheritsNoOtherDescriptorAndDefaultSignalHandling) {
    if (const std::optional<std::string> why = whyLinuxToolsCannotRun()) GTEST_SKIP() << *why;
    TempFolder folder;
    // fopen leaves close-on-exec off, like any library that opens a file carelessly.
    std::FILE* leaky = std::fopen((folder / "leaky").c_str(), "w");
    ASSERT_NE(leaky, nullptr);
    auto* previous = std::signal(SIGINT, SIG_IGN);

    const std::string descriptors = runOutput("sh", {"-c", "ls /proc/$$/fd"});
    const std::string blocked = runOutput("sed", {"-n", "s/^SigBlk:\\t//p", "/proc/self/status"});
    const std::string ignored = runOutput("sed", {"-n", "s/^SigIgn:\\t//p", "/proc/self/status"});

    std::signal(SIGINT, previous);
    std::fclose(leaky);
    EXPECT_EQ(descriptors, "0\n1\n2\n");
    EXPECT_EQ(blocked, "0000000000000000\n");
    // The C library sets its two internal signals (32 and 33), which no program may use,
    // to ignored in a spawned child; every other signal must be at its default.
    const unsigned long long libraryInternal = 0x3ull << 31;
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & ~libraryInternal, 0u) << ignored;
}

TEST(RunProgram, ConcurrentRunsEachGetTheirOwnOutput) {
    if (const std::optional<std::string> why = whyLinuxToolsCannotRun()) GTEST_SKIP() << *why;
    constexpr int runs = 12;
    std::vector<std::string> outputs(runs);
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; ++i) {
        threads.emplace_back([i, &outputs] {
            // Different lengths of life, so that runs end while others still start.
            const std::string script = "echo start " + std::to_string(i) + "; sleep 0." + std::to_string(i % 4) +
                                       "; head -c 100000 /dev/zero | tr '\\0' x; echo; echo end " + std::to_string(i);
            outputs[i] = platform::runProgram("sh", {"-c", script}).output;
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < runs; ++i) {
        EXPECT_EQ(outputs[i],
                  "start " + std::to_string(i) + "\n" + std::string(100000, 'x') + "\nend " + std::to_string(i) + "\n");
    }
}

// A tool that starts a program of its own and waits for it, as a wrapper script does: the
// file holder, which holds `held` open and writes `ready` until it is ended. Its standard
// output is the tool's, so that the run sees the end of its output only when both have
// ended.
platform::ProgramRun runToolWithAChild(const std::string& held, const std::string& ready) {
    if (runningUnderWine()) {
        std::string holder = INSTALLER_FILE_HOLDER_PROGRAM;
        std::replace(holder.begin(), holder.end(), '/', '\\');
        return platform::runProgram("cmd.exe", {"/c", holder, held, "share-delete", ready});
    }
    return platform::runProgram("/bin/sh",
                                {"-c", "\"$0\" \"$@\"; :", INSTALLER_FILE_HOLDER_PROGRAM, held, "share-delete", ready});
}

// Runs the tool above on a thread, ends the children once the file holder is ready, and
// ends the process: 0 when the run came to its end and a later start was refused.
[[noreturn]] void endChildProgramsOfARun() {
    TempFolder folder;
    const std::string held = folder / "held";
    const std::string ready = folder / "ready";
    writeTextFile(held, "");
    std::atomic<bool> ended{false};
    platform::ProgramRun run;
    std::thread tool([&] {
        run = runToolWithAChild(held, ready);
        ended = true;
    });
    const auto waitFor = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return condition();
    };
    if (!waitFor([&] { return pathExists(ready); })) std::_Exit(2);
    platform::endChildPrograms();
    // A file holder left running would hold the output pipe open, and the run with it.
    if (!waitFor([&] { return ended.load(); })) std::_Exit(3);
    tool.join();
    if (!run.failure) std::_Exit(4);
    const platform::ProgramRun later = runToolWithAChild(held, ready);
    if (later.started || !later.failure ||
        later.failure->text().find("the installer is stopping") == std::string::npos) {
        std::_Exit(5);
    }
    std::_Exit(0);
}

// The stop ends the children for good, so the test runs in a process of its own.
TEST(RunProgramDeathTest, TheStopEndsEveryToolWithWhatItStartedAndRefusesLaterStarts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endChildProgramsOfARun(), ::testing::ExitedWithCode(0), "")
        << "2: the file holder never started, 3: the run did not end, 4: it ended without a failure, 5: a later "
           "start was not refused";
}

}  // namespace
