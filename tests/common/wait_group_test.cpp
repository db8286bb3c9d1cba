// Waiting until every counted task has said it is done.
#include "common/wait_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(WaitGroup, WaitReturnsWhenEveryCountIsReleased) {
    WaitGroup group;
    group.wait();  // zero: returns at once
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
    group.wait();
    EXPECT_EQ(released, 2);
    a.join();
    b.join();
}
