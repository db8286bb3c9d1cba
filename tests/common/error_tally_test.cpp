// The install's error count: counters at work together lose no increment, and a count after
// the final take waits until the count is put back.
#include "common/error_tally.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(counted);
    errors.put(5);  // releases the late counter
    late.join();
    EXPECT_EQ(errors.take(), 6);
}
