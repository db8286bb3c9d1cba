// How many attempts a broken-off download gets and how long it waits before each.
#include <gtest/gtest.h>

#include "transfer/resume_attempts.h"

namespace {

TEST(ResumeAttempts, PausesDoubleUntilFiveAttemptsInARowBroughtNothing) {
    std::vector<std::chrono::milliseconds> pauses;
    // The pause is recorded instead of slept, and true reports that it ran its full time.
    ResumeAttempts attempts([&](std::chrono::milliseconds pause) {
        pauses.push_back(pause);
        return true;
    });
    EXPECT_TRUE(attempts.another(true));
    EXPECT_TRUE(attempts.another(false));
    EXPECT_TRUE(attempts.another(false));
    EXPECT_TRUE(attempts.another(true));  // bytes came: the count and the pauses start again
    // These four follow the restarted 1 second pause with 2, 4, 8 and 16. The fifth fruitless call
    // is refused without a pause, which leaves eight recorded.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(attempts.another(false));
    EXPECT_FALSE(attempts.another(false));

    const std::vector<int> seconds = {1, 2, 4, 1, 2, 4, 8, 16};
    ASSERT_EQ(pauses.size(), seconds.size());
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        // Jitter moves a pause by up to a quarter either way, so 16 seconds may be 12000 to 20000
        // ms.
        const auto base = std::chrono::milliseconds(seconds[i] * 1000);
        EXPECT_TRUE(pauses[i] >= base * 3 / 4 && pauses[i] <= base * 5 / 4) << i << ": " << pauses[i].count();
    }
}

TEST(ResumeAttempts, APauseCutByTheStopSignalEndsTheAttempts) {
    ResumeAttempts attempts([](std::chrono::milliseconds) { return false; });
    // Even an attempt that brought bytes gets no successor once the pause returns false.
    EXPECT_FALSE(attempts.another(true));
}

TEST(ResumeAttempts, JitterScalesThePause) {
    EXPECT_EQ(resumePause(0, 1.0), std::chrono::milliseconds(1000));
    // Four doublings of 1000 ms give 16000, times 0.75 is 12000.
    EXPECT_EQ(resumePause(4, 0.75), std::chrono::milliseconds(12000));
    EXPECT_EQ(resumePause(2, 1.25), std::chrono::milliseconds(5000));
}

}  // namespace
