#pragma once
// How the process ends once start-up is through. By default it waits for the stop signal
// whatever the install did, so that the console window keeps showing the final message,
// and exits with status 0. A run that exits when done (for deployment tools, which start
// the program without a console and wait for it) ends the stop context itself as soon as
// the install has an outcome, exactly as the stop signal would, and its exit status tells
// that outcome.
#include <atomic>

#include "common/stop_context.h"

class RunEnd {
public:
    enum class Mode { atStopSignal, whenDone };

    RunEnd(StopContext& ctx, Mode mode) : ctx_(ctx), mode_(mode) {}
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

    // The install has written its final message; `errs` errors were counted.
    void installCompleted(int errs);
    // The fatal stop has logged its failure.
    void installFatallyStopped();

    // At shutdown: 0 when waiting for the stop signal; when done, 0 only after an install
    // that completed without errors, and 1 after errors, a fatal stop, or a stop signal
    // that came before the install had an outcome.
    int exitStatus() const;

private:
    enum class Outcome { none, completed, failed };
    void record(Outcome outcome);

    StopContext& ctx_;
    const Mode mode_;
    std::atomic<Outcome> outcome_{Outcome::none};
};
