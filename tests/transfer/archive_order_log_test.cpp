// The extraction's log in archive order: entries that finish out of order still log in
// order, the oldest entry logs at once, and what is held back stays within its bounds.
#include "transfer/archive_order_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "support/log_capture.h"

namespace {

using Messages = std::vector<std::string>;

TEST(ArchiveOrderLogTest, EntriesLogInArchiveOrderWhateverOrderTheyFinishIn) {
    LogCapture capture;
    ArchiveOrderLog log(16, 1024);
    const std::size_t first = log.open();
    const std::size_t second = log.open();
    const std::size_t third = log.open();
    log.log(third, "third\n");
    log.log(second, "second\n");
    log.log(first, "first\n");
    EXPECT_EQ(capture.messages(), Messages{"first\n"}) << "the oldest entry logs at once";
    log.finish(third);
    EXPECT_EQ(capture.messages(), Messages{"first\n"});
    log.finish(first);
    EXPECT_EQ(capture.messages(), (Messages{"first\n", "second\n"}));
    log.log(second, "second again\n");
    EXPECT_EQ(capture.messages(), (Messages{"first\n", "second\n", "second again\n"}));
    log.finish(second);
    EXPECT_EQ(capture.messages(), (Messages{"first\n", "second\n", "second again\n", "third\n"}));
}

// Opening one more entry waits until the oldest has finished; the wait is checked with a
// generous bound, and its absence before that with a short look, which a correct log
// always passes.
void expectOpenWaitsForTheOldest(ArchiveOrderLog& log, std::size_t oldest) {
    std::future<std::size_t> next = std::async(std::launch::async, [&log] { return log.open(); });
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    log.finish(oldest);
    ASSERT_EQ(next.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_GT(next.get(), oldest);
}

TEST(ArchiveOrderLogTest, HoldsNoMoreEntriesThanItsBound) {
    LogCapture capture;
    ArchiveOrderLog log(2, 1024);
    const std::size_t oldest = log.open();
    log.finish(log.open());  // finished, but held behind the oldest
    expectOpenWaitsForTheOldest(log, oldest);
}

TEST(ArchiveOrderLogTest, HoldsNoMoreBytesThanItsBound) {
    LogCapture capture;
    ArchiveOrderLog log(16, 8);
    const std::size_t oldest = log.open();
    const std::size_t held = log.open();
    log.log(held, "eight bytes and more\n");
    expectOpenWaitsForTheOldest(log, oldest);
    EXPECT_EQ(capture.messages(), Messages{"eight bytes and more\n"});
}

}  // namespace
