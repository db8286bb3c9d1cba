// The minimum rate, on an invented clock: which windows of waiting break it.
#include "http/rate_watch.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = http::RateWatch::Clock;

const Clock::time_point start{};

http::RateWatch watch() { return http::RateWatch(http::MinimumRate{100, 10s}); }

TEST(RateWatch, NothingAtAllBreaksItOnceTheWindowHasPassed) {
    http::RateWatch rate = watch();
    rate.waitBegins(start);
    EXPECT_FALSE(rate.brokenAt(start + 10s));
    EXPECT_TRUE(rate.brokenAt(start + 10s + 1ms));
    EXPECT_EQ(rate.deadline(start + 4s), start + 10s);
    EXPECT_EQ(rate.failureText(), "the transfer was too slow: fewer than 100 bytes received in 10 s");
}

TEST(RateWatch, ATrickleBelowTheRateBreaksItAndOneAboveDoesNot) {
    // 90 bytes every 10 s is too little; 10 bytes a second is enough, whatever the window.
    http::RateWatch slow = watch();
    slow.waitBegins(start);
    slow.received(95, start + 9s);
    EXPECT_FALSE(slow.brokenAt(start + 10s));
    EXPECT_TRUE(slow.brokenAt(start + 10s + 1ms));  // 95 bytes in the first ten seconds

    http::RateWatch steady = watch();
    steady.waitBegins(start);
    for (int second = 1; second <= 120; ++second) {
        steady.received(10, start + std::chrono::seconds(second));
        ASSERT_FALSE(steady.brokenAt(start + std::chrono::seconds(second) + 500ms)) << second;
    }
    // Then silence: the last 100 bytes came over the last ten seconds.
    EXPECT_EQ(steady.deadline(start + 120s), start + 111s + 10s);
}

TEST(RateWatch, EnoughEarlyOnDoesNotCoverALaterSilence) {
    http::RateWatch rate = watch();
    rate.waitBegins(start);
    rate.received(1000000, start + 1s);
    EXPECT_FALSE(rate.brokenAt(start + 11s));
    EXPECT_TRUE(rate.brokenAt(start + 11s + 1ms));
}

TEST(RateWatch, TimeTheCallerSpendsElsewhereDoesNotCount) {
    http::RateWatch rate = watch();
    rate.waitBegins(start);
    rate.received(50, start + 5s);
    rate.waitEnds(start + 5s);
    // An hour with no read pending, then the wait goes on where it stopped.
    rate.waitBegins(start + 1h);
    EXPECT_EQ(rate.deadline(start + 1h), start + 1h + 5s);
    EXPECT_FALSE(rate.brokenAt(start + 1h + 5s));
    EXPECT_TRUE(rate.brokenAt(start + 1h + 5s + 1ms));
    EXPECT_FALSE(rate.deadline(start + 1h + 1s) == std::nullopt);
    rate.waitEnds(start + 1h + 1s);
    EXPECT_EQ(rate.deadline(start + 1h + 1s), std::nullopt);
}

}  // namespace
