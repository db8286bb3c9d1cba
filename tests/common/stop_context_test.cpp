// The stop shared by the tasks: it ends once, cuts pauses short and runs its callbacks.
#include "common/stop_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(StopContext, EndsOnceCutsPausesShortAndStaysEnded) {
    StopContext context;
    EXPECT_TRUE(context.sleepFor(1ms));
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        context.stop();
    });
    const auto start = std::chrono::steady_clock::now();
    // The sixty-second pause would outlast the thirty-second bound below, so a false result within
    // it shows that the other thread's stop, some 20 ms in, woke this sleeper.
    EXPECT_FALSE(context.sleepFor(60s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    stopper.join();
    // Called after the end, this must return at once; a wait that missed the earlier stop would
    // hang the test here.
    context.wait();
    EXPECT_TRUE(context.stopped());
    EXPECT_FALSE(context.sleepFor(1ms));
}

TEST(StopCallback, RunsOnceWhenTheContextEndsAndNotAfterItIsGone) {
    StopContext context;
    std::atomic<int> calls{0};
    std::atomic<int> goneCalls{0};
    {
        // Destroyed at the closing brace, before the stop below, so its count must stay 0.
        StopCallback gone(context, [&goneCalls] { ++goneCalls; });
    }
    StopCallback callback(context, [&calls] { ++calls; });
    EXPECT_EQ(calls, 0);
    std::thread stopper([&context] { context.stop(); });
    stopper.join();
    // A second stop must not run the callback again, so calls stays at 1.
    context.stop();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(goneCalls, 0);

    std::atomic<int> lateCalls{0};
    StopCallback late(context, [&lateCalls] { ++lateCalls; });  // the context has ended: at once
    EXPECT_EQ(lateCalls, 1);
}
