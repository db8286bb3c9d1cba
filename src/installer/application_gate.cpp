#include "installer/application_gate.h"

#include <optional>
#include <thread>

#include "common/std_regex.h"
#include "log/logger.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/process_self.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const clientApplications[] = {"V1Erurur.exe", "ZEZED.Client.Shell.exe"};

// A client application that holds the gate, as one check found it.
struct StillOpen {
    std::string exe;
    bool toolFailed = false;  // tasklist could not tell, rather than listing the application
    Failure failure;

    bool sameStateAs(const StillOpen& other) const { return exe == other.exe && toolFailed == other.toolFailed; }
};

std::optional<StillOpen> checkApplication(const std::string& exe) {
    const platform::ProgramRun run = platform::runProgram("tasklist", {"/FI", "ImageName eq " + exe});
    if (run.failure) {
        return StillOpen{exe, true,
                         Failure("error executing [tasklist /fi imagename eq " + exe + "]: " + run.failure->text())};
    }
    static const std::regex noTasks("(No tasks are running)");
    if (std::regex_search(run.output, noTasks)) return std::nullopt;
    return StillOpen{exe, false, Failure("error determining if " + exe + " is running. output: [" + run.output + "]")};
}

// The first client application that runs, in the fixed order: V1Erurur.exe is always
// checked first.
std::optional<StillOpen> firstStillOpen() {
    for (const char* exe : clientApplications) {
        if (std::optional<StillOpen> open = checkApplication(exe)) return open;
    }
    return std::nullopt;
}

std::string stillOpenMessage(const StillOpen& open) { return "Error: EXE still open: " + open.failure.text() + "\r\n"; }

void promptWith(const StillOpen& open) {
    const std::string message = stillOpenMessage(open);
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

// "60 min" for the limits the command line gives, seconds for anything shorter.
std::string durationText(Clock::duration duration) {
    if (duration % std::chrono::minutes(1) == Clock::duration::zero()) {
        return std::to_string(std::chrono::duration_cast<std::chrono::minutes>(duration).count()) + " min";
    }
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

}  // namespace

MaybeFailure checkOpen(const std::string& exe) {
    if (std::optional<StillOpen> open = checkApplication(exe)) return open->failure;
    return std::nullopt;
}

void runApplicationGate() {
    while (std::optional<StillOpen> open = firstStillOpen()) promptWith(*open);
}

GateOutcome runUnattendedApplicationGate(const StopContext& ctx, const UnattendedGateTiming& timing) {
    const Clock::time_point began = Clock::now();
    std::optional<StillOpen> logged;
    Clock::time_point loggedAt;
    for (;;) {
        const std::optional<StillOpen> open = firstStillOpen();
        if (!open) return GateOutcome::closed;
        const Clock::time_point now = Clock::now();
        const bool changed = !logged || !open->sameStateAs(*logged);
        if (!logged) {
            logEntry("Waiting up to " + durationText(timing.limit) +
                     " for the client applications to close (unattended: no prompt)\r\n");
        }
        if (changed) {
            // A deployment tool that keeps the output sees the texts a person would see,
            // without the prompt that nobody would answer.
            platform::writeOut(stillOpenMessage(*open));
            platform::writeOut("Please close all Zaroduri Applications\n");
        }
        if (changed || now - loggedAt >= timing.reminder) {
            logEntry(stillOpenMessage(*open));
            logged = open;
            loggedAt = now;
        }
        const Clock::duration waited = now - began;
        if (waited >= timing.limit) {
            logEntry("Client applications still open after " + durationText(timing.limit) +
                     ": nothing installed, try again later (exit status " +
                     std::to_string(platform::tryAgainLaterExitStatus()) + ")\r\n");
            return GateOutcome::limitReached;
        }
        if (!ctx.sleepFor(std::min(timing.pause, timing.limit - waited))) return GateOutcome::stopped;
    }
}
