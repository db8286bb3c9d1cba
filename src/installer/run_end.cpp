#include "installer/run_end.h"

void RunEnd::installCompleted(int errs) { record(errs < 1 ? Outcome::completed : Outcome::failed); }

void RunEnd::installFatallyStopped() { record(Outcome::failed); }

void RunEnd::record(Outcome outcome) {
    if (mode_ != Mode::whenDone) return;
    // The first outcome stands: an install has only one.
    Outcome none = Outcome::none;
    outcome_.compare_exchange_strong(none, outcome);
    ctx_.stop();
}

int RunEnd::exitStatus() const {
    if (mode_ == Mode::atStopSignal) return 0;
    return outcome_.load() == Outcome::completed ? 0 : 1;
}
