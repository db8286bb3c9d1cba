// KeepSystemAwake against the system's own power management.
#include "platform/keep_awake.h"

#include <gtest/gtest.h>

#include "support/execution_state.h"

namespace {

TEST(KeepSystemAwake, HoldsTheSystemAwakeWhileItLivesAndLetsGoAfter) {
    // threadKeepsSystemAwake gives an answer that may be absent; the skip on an empty one lets the
    // two checks below dereference it.
    if (!threadKeepsSystemAwake()) GTEST_SKIP() << "this system has no execution state to hold";
    {
        const platform::KeepSystemAwake awake;
        EXPECT_TRUE(*threadKeepsSystemAwake());
    }
    EXPECT_FALSE(*threadKeepsSystemAwake());
}

}  // namespace
