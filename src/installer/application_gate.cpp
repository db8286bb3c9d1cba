#include "installer/application_gate.h"

#include <chrono>
#include <thread>

#include "common/std_regex.h"
#include "log/logger.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

const char* const clientApplications[] = {"V1Erurur.exe", "ZEZED.Client.Shell.exe"};

void promptWith(const Failure& stillOpen) {
    const std::string message = "Error: EXE still open: " + stillOpen.text() + "\r\n";
    logEntry(message);
    platform::writeOut(message);
    platform::writeOut("Please close all Zaroduri Applications\n");
    platform::writeOut("Press enter to continue: ");
    if (platform::skipInputLine() == platform::InputLine::endOfInput) {
        // Without console input every prompt returns at once; pause so that the checks
        // and their log entries do not run in a tight loop while an application is open.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

}  // namespace

MaybeFailure checkOpen(const std::string& exe) {
    const platform::ProgramRun run = platform::runProgram("tasklist", {"/FI", "ImageName eq " + exe});
    if (run.failure) {
        return Failure("error executing [tasklist /fi imagename eq " + exe + "]: " + run.failure->text());
    }
    static const std::regex noTasks("(No tasks are running)");
    if (std::regex_search(run.output, noTasks)) return std::nullopt;
    return Failure("error determining if " + exe + " is running. output: [" + run.output + "]");
}

void runApplicationGate() {
    for (;;) {
        MaybeFailure stillOpen;
        for (const char* exe : clientApplications) {
            stillOpen = checkOpen(exe);
            if (stillOpen) break;
        }
        if (!stillOpen) return;
        promptWith(*stillOpen);
    }
}
