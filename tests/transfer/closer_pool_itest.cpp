// Faults a pool that closes files for others can have: a close's failure lost on the way
// to its entry, a drain or a destruction that returns while a close or its follow-up is
// still under way, and a queue that grows instead of holding the writer back.
#include "transfer/closer_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/one_shot_signal.h"
#include "support/open_files.h"
#include "support/system_texts.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// Long enough for a thread that should be held back to have gone on, were it free to.
constexpr auto heldLongEnough = 200ms;

class CloserPoolTest : public ::testing::Test {
protected:
    TempFolder folder;

    platform::File written(const std::string& name) {
        Expected<platform::File> file =
            platform::File::open(folder / name, platform::OpenMode::createTruncateWriteOnly);
        EXPECT_TRUE(file) << file.failure().text();
        return file ? std::move(*file) : platform::File::unopened(folder / name);
    }
};

TEST_F(CloserPoolTest, EachFollowUpGetsItsOwnClosesFailure) {
    const std::string unopened = folder / "never-opened";
    std::mutex mutex;
    std::optional<std::string> openOutcome;
    std::optional<std::string> unopenedOutcome;
    {
        CloserPool closers(4, 4);
        closers.close(written("a"), [&](const MaybeFailure& closed) {
            std::lock_guard lock(mutex);
            openOutcome = closed ? closed->text() : "";
        });
        closers.close(platform::File::unopened(unopened), [&](const MaybeFailure& closed) {
            std::lock_guard lock(mutex);
            unopenedOutcome = closed ? closed->text() : "";
        });
    }
    EXPECT_EQ(openOutcome, "");
    EXPECT_EQ(unopenedOutcome, "close " + unopened + ": " + systemText(SystemError::notOpen));
}

TEST_F(CloserPoolTest, DrainReturnsOnlyOnceEveryFollowUpHasReturned) {
    OneShotSignal release;
    std::atomic<int> followedUp = 0;
    CloserPool closers(2, 8);
    closers.close(written("slow"), [&](const MaybeFailure&) {
        release.wait();
        ++followedUp;
    });
    for (int i = 0; i < 6; ++i) closers.close(written(std::to_string(i)), [&](const MaybeFailure&) { ++followedUp; });

    std::atomic<bool> drained = false;
    std::thread drain([&] {
        closers.drain();
        drained = true;
    });
    std::this_thread::sleep_for(heldLongEnough);
    EXPECT_FALSE(drained);
    release.give();
    drain.join();
    EXPECT_EQ(followedUp, 7);
}

TEST_F(CloserPoolTest, AFullQueueHoldsTheWriterBack) {
    OneShotSignal release;
    std::vector<int> order;  // written by the one closer only
    std::atomic<bool> fourthHandedOver = false;
    {
        CloserPool closers(1, 2);
        closers.close(written("0"), [&](const MaybeFailure&) {
            release.wait();
            order.push_back(0);
        });
        // The closer is held by the first file, so the queue fills with the next two.
        for (int i = 1; i <= 2; ++i) {
            closers.close(written(std::to_string(i)), [&order, i](const MaybeFailure&) { order.push_back(i); });
        }
        std::thread writer([&] {
            closers.close(written("3"), [&order](const MaybeFailure&) { order.push_back(3); });
            fourthHandedOver = true;
        });
        std::this_thread::sleep_for(heldLongEnough);
        EXPECT_FALSE(fourthHandedOver);
        release.give();
        writer.join();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(CloserPoolTest, ItsEndClosesEveryFileHandedOver) {
    const std::optional<long> before = openFileCount();
    std::atomic<int> closedWell = 0;
    {
        CloserPool closers(3, 2);
        for (int i = 0; i < 40; ++i) {
            closers.close(written(std::to_string(i)), [&](const MaybeFailure& closed) {
                if (!closed) ++closedWell;
            });
        }
    }
    EXPECT_EQ(closedWell, 40);
    if (before) {
        EXPECT_EQ(openFileCount(), before);
    }
}

}  // namespace
