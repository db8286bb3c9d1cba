// Faults the hand-off of the extraction can have: a wait for the bins that also waits for
// the rest of the archive, or never ends when the bins will not come; a count of the
// extraction wait released too early or never; a task left running when the install task
// goes its way (a thread never joined ends the process).
#include "installer/extraction_hand_off.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Long enough for a wait that should go on to have ended, were it to end.
constexpr auto heldLongEnough = 200ms;

TEST(ExtractionHandOff, TheBinsEndTheWaitWhileTheExtractionGoesOn) {
    WaitGroup zipwg;
    OneShotSignal binReady;
    OneShotSignal rest;  // the entries after the last bin file
    ExtractionHandOff extraction(zipwg, binReady);
    extraction.start([&] {
        binReady.give();
        rest.wait();
        zipwg.done();
    });
    EXPECT_TRUE(extraction.waitForBins());

    // The extraction wait ends only with the extraction's own count.
    std::atomic<bool> extractionWaitEnded = false;
    std::thread database([&] {
        zipwg.wait();
        extractionWaitEnded = true;
    });
    std::this_thread::sleep_for(heldLongEnough);
    EXPECT_FALSE(extractionWaitEnded);
    rest.give();
    database.join();
    extraction.join();
}

TEST(ExtractionHandOff, AReturnWithoutTheBinsEndsTheWait) {
    WaitGroup zipwg;
    OneShotSignal binReady;
    ExtractionHandOff extraction(zipwg, binReady);
    extraction.start([&] { zipwg.done(); });
    EXPECT_FALSE(extraction.waitForBins());
    zipwg.wait();  // both counts released: this returns
    EXPECT_FALSE(binReady.given());
}

TEST(ExtractionHandOff, GoingAwayWaitsForTheExtractionToReturn) {
    WaitGroup zipwg;
    OneShotSignal binReady;
    std::atomic<bool> returned = false;
    {
        ExtractionHandOff extraction(zipwg, binReady);
        extraction.start([&] {
            std::this_thread::sleep_for(50ms);
            returned = true;
            zipwg.done();
        });
        // An early way out of the install task: no wait for the bins, no join.
    }
    EXPECT_TRUE(returned);
}

}  // namespace
