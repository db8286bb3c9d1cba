/*
 * Tests the small types through which threads count errors, give signals, wait for one another and
 * stop. The threads capture the test's local objects by reference, so they are joined before those
 * objects go out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/stop_context.h"
#include "common/wait_group.h"

using namespace std::chrono_literals;

TEST(ErrorTally, ConcurrentCountersLoseNoIncrementAndTheFinalTakeEmptiesIt) {
    ErrorTally errors;
    errors.put(0);
    std::vector<std::thread> counters;
    for (int task = 0; task < 11; ++task) {
        counters.emplace_back([&errors] {
            for (int i = 0; i < 200; ++i) errors.countOne();
        });
    }
    for (auto& counter : counters) counter.join();
    EXPECT_EQ(errors.take(), 11 * 200);

    // Once taken for good, a further count waits for an integer that never comes back.
    std::atomic<bool> counted{false};
    std::thread late([&] {
        errors.countOne();
        counted = true;
    });
    // The pause gives the late thread time to reach countOne, so a count that failed to wait would
    // show. A slow start of the thread cannot fail the test, as counted is then still false.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(counted);
    errors.put(5);  // releases the late counter
    late.join();
    // The 5 put back and the late counter's one make 6.
    EXPECT_EQ(errors.take(), 6);
}

TEST(OneShotSignal, ReleasesEarlyAndLateWaitersAndForwardsOnce) {
    OneShotSignal signal;
    OneShotSignal either;
    signal.forwardTo(either);
    std::thread early([&] { signal.wait(); });
    EXPECT_FALSE(signal.given());
    signal.give();
    // Giving the signal again must change nothing.
    signal.give();
    early.join();
    signal.wait();  // a late waiter returns at once
    EXPECT_TRUE(either.given());

    OneShotSignal lateTarget;
    signal.forwardTo(lateTarget);  // forwarding after the signal gives the target at once
    EXPECT_TRUE(lateTarget.given());
}

TEST(WaitGroup, WaitReturnsWhenEveryCountIsReleased) {
    WaitGroup group;
    group.wait();  // zero: returns at once
    // Both counts are added before the threads start; added inside them, wait could find zero and
    // return too early.
    group.add(2);
    std::atomic<int> released{0};
    std::thread a([&] {
        ++released;
        group.done();
    });
    std::thread b([&] {
        ++released;
        group.done();
    });
    // The threads raise released before calling done, and are joined only after the check, so the
    // expected 2 rests on wait alone.
    group.wait();
    EXPECT_EQ(released, 2);
    a.join();
    b.join();
}

TEST(StopContext, EndsOnceCutsPausesShortAndStaysEnded) {
    StopContext context;
    EXPECT_TRUE(context.sleepFor(1ms));
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        context.stop();
    });
    const auto start = std::chrono::steady_clock::now();
    // The stop after about 20 ms must cut this pause short. The 30 s limit leaves room for a slow
    // machine and is still well below the full 60 s.
    EXPECT_FALSE(context.sleepFor(60s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    stopper.join();
    context.wait();
    EXPECT_TRUE(context.stopped());
    EXPECT_FALSE(context.sleepFor(1ms));
}

TEST(StopCallback, RunsOnceWhenTheContextEndsAndNotAfterItIsGone) {
    StopContext context;
    std::atomic<int> calls{0};
    // The callback counted here is destroyed at the end of the next block, before the context
    // stops, so its count must stay 0.
    std::atomic<int> goneCalls{0};
    { StopCallback gone(context, [&goneCalls] { ++goneCalls; }); }
    StopCallback callback(context, [&calls] { ++calls; });
    EXPECT_EQ(calls, 0);
    std::thread stopper([&context] { context.stop(); });
    stopper.join();
    // A second stop on an ended context must not run the callback again.
    context.stop();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(goneCalls, 0);

    std::atomic<int> lateCalls{0};
    StopCallback late(context, [&lateCalls] { ++lateCalls; });  // the context has ended: at once
    // Checked with no wait in between, so the callback has to run before the constructor returns.
    EXPECT_EQ(lateCalls, 1);
}
