/*
 * Pins down how a progress bar's state answers to increments, new totals, aborts and the end of a
 * stream. A table runs sequences of operations on fresh bars and compares the resulting snapshot,
 * a second test has many threads increment the same two bars, and the reader tests move a bar by
 * the bytes that pass through a wrapped stream. Bars are built without a display, and results are
 * read back through progress().
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "chunk_reader.h"
#include "progress/bar_state.h"

namespace {

// The wakeup is new for each bar and no test waits on it, so only the state itself is checked.
std::shared_ptr<BarState> makeBar(std::int64_t total) {
    return std::make_shared<BarState>(total, std::make_shared<RedrawWakeup>());
}

TEST(BarState, OperationsMoveCountTotalAndCompletion) {
    using Step = std::function<void(BarState&)>;
    // n is captured by value because the step runs later, when the factory's own argument is gone.
    const auto increment = [](std::int64_t n) { return Step([n](BarState& bar) { bar.increment(n); }); };
    const auto setTotal = [](std::int64_t total, bool complete) {
        return Step([=](BarState& bar) { bar.setTotal(total, complete); });
    };
    const struct {
        const char* name;
        std::int64_t total;
        std::vector<Step> steps;
        // Rows that give three values leave `aborted` at its default, and that default is compared
        // as well.
        BarProgress expected;
    } cases[] = {
        {"one increment completes a bar of 1", 1, {increment(1)}, {1, 1, true}},
        {"passing the total stops at it", 10, {increment(4), increment(9)}, {10, 10, true}},
        {"no total: increments never complete", 0, {increment(5), increment(5)}, {0, 10, false}},
        {"total of 0 or less takes the count", 10, {increment(3), setTotal(-1, false)}, {3, 3, false}},
        {"end of stream: the count becomes the total", 10, {increment(3), setTotal(0, true)}, {3, 3, true}},
        {"a positive total replaces the first", 1, {setTotal(500, false), increment(499)}, {500, 499, false}},
        {"complete flag fills the bar", 10, {increment(2), setTotal(20, true)}, {20, 20, true}},
        {"a complete bar stays at its total", 2, {increment(2), increment(3)}, {2, 2, true}},
        {"dropped: later operations are ignored",
         10,
         {increment(1), Step([](BarState& bar) { bar.abort(true); }), increment(9), setTotal(0, true)},
         {10, 1, false, AbortKind::drop}},
        {"kept: ends where it stands",
         10,
         {increment(4), Step([](BarState& bar) { bar.abort(false); }), increment(6)},
         {10, 4, false, AbortKind::keep}},
        {"kept abort leaves a complete bar to finish",
         1,
         {increment(1), Step([](BarState& bar) { bar.abort(false); })},
         {1, 1, true, AbortKind::none}},
        {"ended by the display: ignored",
         10,
         {Step([](BarState& bar) { bar.end(); }), increment(10), setTotal(0, true),
          Step([](BarState& bar) { bar.abort(true); })},
         {10, 0, false, AbortKind::none}},
    };
    for (const auto& c : cases) {
        const auto bar = makeBar(c.total);
        // Steps run in the order listed. With a total of 10, increments of 4 and 9 would make 13,
        // but the count stops at 10 and the bar is complete.
        for (const Step& step : c.steps) step(*bar);
        const BarProgress progress = bar->progress();
        EXPECT_EQ(progress.total, c.expected.total) << c.name;
        EXPECT_EQ(progress.count, c.expected.count) << c.name;
        EXPECT_EQ(progress.complete, c.expected.complete) << c.name;
        EXPECT_EQ(progress.aborted, c.expected.aborted) << c.name;
    }
}

TEST(BarState, ElevenTasksIncrementingAtOnceLoseNothing) {
    constexpr int tasks = 11;
    constexpr int incrementsEach = 20000;
    // A bar without a total has no limit to stop at, so a lost or doubled increment shows in its
    // count. The bounded bar needs all 11 * 20000 = 220000 increments to complete.
    const auto unbounded = makeBar(0);
    const auto bounded = makeBar(tasks * incrementsEach);
    std::vector<std::thread> threads;
    for (int task = 0; task < tasks; ++task) {
        threads.emplace_back([&] {
            for (int i = 0; i < incrementsEach; ++i) {
                unbounded->increment(1);
                bounded->increment(1);
            }
        });
    }
    // The threads hold references to the local bars, and the counts are final only after every
    // join.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(unbounded->progress().count, tasks * incrementsEach);
    EXPECT_TRUE(bounded->progress().complete);
    EXPECT_EQ(bounded->progress().count, tasks * incrementsEach);
}

// Stops at a read of 0 bytes or at a failure and reports neither, so callers judge the outcome by
// the bar.
void drain(ByteReader& reader) {
    for (;;) {
        Expected<std::size_t> got = readOnce(reader);
        if (!got || *got == 0) return;
    }
}

TEST(WrapReader, CountsEachReadAndCompletesAtTheEndOfTheStream) {
    const auto bar = makeBar(1);
    bar->setTotal(-1, false);  // no declared length
    bool closed = false;
    auto reader =
        bar->wrapReader(std::make_unique<ChunkReader>(std::vector<std::size_t>{1000, 3000, 24}, false, closed));
    drain(*reader);
    EXPECT_EQ(bar->progress().count, 4024);
    EXPECT_EQ(bar->progress().total, 4024);
    EXPECT_TRUE(bar->progress().complete);
    // No failure comes back from close, and the flag below shows that the call reached the wrapped
    // reader.
    EXPECT_FALSE(reader->close());
    EXPECT_TRUE(closed);
}

TEST(WrapReader, AFailedReadNeitherCountsNorCompletes) {
    const auto bar = makeBar(10000);
    bool closed = false;
    // The stream gives 700 bytes and then a failure in place of the 0 that would complete the bar.
    auto reader = bar->wrapReader(std::make_unique<ChunkReader>(std::vector<std::size_t>{700}, true, closed));
    drain(*reader);
    EXPECT_EQ(bar->progress().count, 700);
    EXPECT_FALSE(bar->progress().complete);
}

TEST(WrapReader, NoReaderGivesNoReader) { EXPECT_EQ(makeBar(1)->wrapReader(nullptr), nullptr); }

}  // namespace
