/*
 * Runs the extraction on a thread of its own and joins it at the latest on destruction.
 */
#include "installer/extraction_hand_off.h"

ExtractionHandOff::ExtractionHandOff(WaitGroup& zipwg, OneShotSignal& binReady) : zipwg_(zipwg), binReady_(binReady) {}

ExtractionHandOff::~ExtractionHandOff() { join(); }

void ExtractionHandOff::start(std::function<void()> unzip) {
    // Linked before the thread starts, so that neither signal can be given first.
    binReady_.forwardTo(binsOrReturn_);
    returned_.forwardTo(binsOrReturn_);
    zipwg_.add(2);
    task_ = std::thread([this, unzip = std::move(unzip)] {
        unzip();
        returned_.give();
    });
}

bool ExtractionHandOff::waitForBins() {
    binsOrReturn_.wait();
    zipwg_.done();
    // Asked of binReady_ itself, since a return without bins also ends the wait.
    return binReady_.given();
}

void ExtractionHandOff::join() {
    if (task_.joinable()) task_.join();
}
