// A signal given once, which every waiter sees, early or late, and which it forwards.
#include "common/one_shot_signal.h"

#include <gtest/gtest.h>

#include <thread>

TEST(OneShotSignal, ReleasesEarlyAndLateWaitersAndForwardsOnce) {
    OneShotSignal signal;
    OneShotSignal either;
    signal.forwardTo(either);
    std::thread early([&] { signal.wait(); });
    EXPECT_FALSE(signal.given());
    signal.give();
    signal.give();
    early.join();
    signal.wait();  // a late waiter returns at once
    EXPECT_TRUE(either.given());

    OneShotSignal lateTarget;
    signal.forwardTo(lateTarget);  // forwarding after the signal gives the target at once
    EXPECT_TRUE(lateTarget.given());
}
