/*
 * Turns the install's outcome into a released install lock, a stopped context and an exit status.
 * The outcome methods meet in record, which may run on the install's thread while start-up waits
 * on the context. Once that wait ends, exitStatus reads what record stored.
 */
#include "installer/run_end.h"

#include "platform/process_self.h"

void RunEnd::holdUntilOutcome(platform::FolderLock installLock) {
    std::lock_guard lock(lockMutex_);
    installLock_ = std::move(installLock);
}

void RunEnd::installCompleted(int errs) { record(errs < 1 ? Outcome::completed : Outcome::failed); }

void RunEnd::installFatallyStopped() { record(Outcome::failed); }

void RunEnd::installPostponed() { record(Outcome::postponed); }

void RunEnd::record(Outcome outcome) {
    {
        std::lock_guard lock(lockMutex_);
        installLock_.reset();
    }
    if (mode_ != Mode::whenDone) return;
    // The first outcome stands: an install has only one.
    Outcome none = Outcome::none;
    // Stored before the stop below: the stop wakes start-up, which reads the outcome for its exit
    // status at once.
    outcome_.compare_exchange_strong(none, outcome);
    ctx_.stop();
}

std::optional<int> RunEnd::exitStatusAfterCompletion(int errs) const {
    if (mode_ == Mode::atStopSignal) return std::nullopt;
    // Worked out from the count, not from outcome_, so it can be asked before record has run.
    return exitStatusOf(errs < 1 ? Outcome::completed : Outcome::failed);
}

int RunEnd::exitStatus() const {
    if (mode_ == Mode::atStopSignal) return 0;
    return exitStatusOf(outcome_.load());
}

int RunEnd::exitStatusOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::completed:
            return 0;
        case Outcome::postponed:
            return platform::tryAgainLaterExitStatus();
        case Outcome::none:
        case Outcome::failed:
            break;
    }
    return 1;
}
