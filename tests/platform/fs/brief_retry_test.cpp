#include "platform/fs/brief_retry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

constexpr int sharingViolation = 32;
constexpr int notFound = 2;

bool isBriefHold(int code) { return code == sharingViolation; }

// An attempt that fails with `code` for its first `failures` calls, then succeeds.
struct Attempts {
    int failures;
    int code;
    int calls = 0;
    int operator()() { return calls++ < failures ? code : 0; }
};

// A budget of the usual number of retries without the pauses.
platform::BriefHoldBudget unpausedBudget() { return {platform::briefHoldRetries, std::chrono::milliseconds(0)}; }

int retried(Attempts& attempts, platform::BriefHoldBudget& budget) {
    return platform::retryBriefly(std::ref(attempts), isBriefHold, budget);
}

TEST(BriefRetry, WaitsOutABriefHoldAndNothingElse) {
    struct Case {
        int failures;
        int code;
        int expectedCode;
        int expectedCalls;
    };
    const Case cases[] = {
        {0, sharingViolation, 0, 1},                                                 // success at once
        {3, sharingViolation, 0, 4},                                                 // a hold that ends
        {1000, sharingViolation, sharingViolation, platform::briefHoldRetries + 1},  // a hold that lasts
        {1000, notFound, notFound, 1},                                               // no hold: no retry
    };
    for (const Case& c : cases) {
        Attempts attempts{c.failures, c.code};
        platform::BriefHoldBudget budget = unpausedBudget();
        EXPECT_EQ(retried(attempts, budget), c.expectedCode) << c.failures << " failures of " << c.code;
        EXPECT_EQ(attempts.calls, c.expectedCalls) << c.failures << " failures of " << c.code;
    }
}

TEST(BriefRetry, OneOperationWaitsNoLongerForManyHeldFiles) {
    platform::BriefHoldBudget budget = unpausedBudget();
    Attempts first{10, sharingViolation};
    EXPECT_EQ(retried(first, budget), 0);
    Attempts lasting{1000, sharingViolation};
    EXPECT_EQ(retried(lasting, budget), sharingViolation);
    EXPECT_EQ(lasting.calls, platform::briefHoldRetries - 10 + 1);
    Attempts later{1, sharingViolation};
    EXPECT_EQ(retried(later, budget), sharingViolation) << "the budget is spent";
    EXPECT_EQ(later.calls, 1);
}

TEST(BriefRetry, TellsOfEachPauseOfALongerBudget) {
    platform::BriefHoldBudget budget = platform::archiveHoldBudget;
    budget.pause = std::chrono::milliseconds(0);
    Attempts attempts{3, sharingViolation};
    std::vector<int> told;
    EXPECT_EQ(platform::retryBriefly(std::ref(attempts), isBriefHold, budget,
                                     [&](int code, std::chrono::milliseconds) { told.push_back(code); }),
              0);
    EXPECT_EQ(told, std::vector<int>(3, sharingViolation));
}

}  // namespace
