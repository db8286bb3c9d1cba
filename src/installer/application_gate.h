#pragma once
// Holds the install until neither client application runs. With a person at the console
// it prompts for as long as one does; unattended it never reads the console (nobody
// would answer), only waits and checks again, for a limited time.
#include <chrono>
#include <string>

#include "common/failure.h"
#include "common/stop_context.h"

// No failure when `tasklist` shows that no process of image `exe` runs.
MaybeFailure checkOpen(const std::string& exe);

// The gate with a person at the console: prompts while a client application runs and
// checks again after each answer. It ends only once both have closed.
void runApplicationGate();

struct UnattendedGateTiming {
    // How long to wait for the client applications; zero checks once.
    std::chrono::steady_clock::duration limit;
    // Between two checks.
    std::chrono::steady_clock::duration pause = std::chrono::seconds(5);
    // Between two log entries of one state.
    std::chrono::steady_clock::duration reminder = std::chrono::minutes(5);
};

enum class GateOutcome { closed, stopped, limitReached };

// The gate of a run that exits when done. It logs the gate's state (which application
// holds it, and how that was found) when the state changes and once every `reminder`
// while it stays, so that a long wait leaves a few entries rather than one per check;
// the stop signal ends the wait at once.
GateOutcome runUnattendedApplicationGate(const StopContext& ctx, const UnattendedGateTiming& timing);
