#pragma once
// How the process ends once start-up is through. By default it waits for the stop signal
// whatever the install did, so that the console window keeps showing the final message,
// and exits with status 0. A run that exits when done (for deployment tools, which start
// the program without a console and wait for it) ends the stop context itself as soon as
// the install has an outcome, exactly as the stop signal would, and its exit status tells
// that outcome.
//
// The install lock is held until the install has an outcome, not until the process ends:
// a finished install whose window is left open must not keep later installs out.
#include <atomic>
#include <mutex>
#include <optional>

#include "common/stop_context.h"
#include "platform/fs/folder_lock.h"

class RunEnd {
public:
    enum class Mode { atStopSignal, whenDone };

    RunEnd(StopContext& ctx, Mode mode) : ctx_(ctx), mode_(mode) {}
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

    Mode mode() const { return mode_; }

    // Keeps the install lock until the install has an outcome.
    void holdUntilOutcome(platform::FolderLock installLock);

    // The install has written its final message; `errs` errors were counted.
    void installCompleted(int errs);
    // The fatal stop has logged its failure.
    void installFatallyStopped();
    // Nothing was installed, and a later run may succeed: the client applications stayed
    // open for as long as the gate was allowed to wait.
    void installPostponed();

    // The status the process will exit with once an install that counted `errs` errors
    // has completed; none when it waits for the stop signal.
    std::optional<int> exitStatusAfterCompletion(int errs) const;

    // At shutdown: 0 when waiting for the stop signal; when done, 0 only after an install
    // that completed without errors, the try-again-later status after a postponed one,
    // and 1 after errors, a fatal stop, or a stop signal that came before the install had
    // an outcome.
    int exitStatus() const;

private:
    enum class Outcome { none, completed, failed, postponed };
    void record(Outcome outcome);
    static int exitStatusOf(Outcome outcome);

    StopContext& ctx_;
    const Mode mode_;
    std::atomic<Outcome> outcome_{Outcome::none};
    std::mutex lockMutex_;
    std::optional<platform::FolderLock> installLock_;
};
