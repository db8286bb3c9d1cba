/*
 * Checks how the outcome of an install turns into the process exit status, and when it stops the
 * context of the run. Each table case reports its outcomes to a RunEnd built on a new StopContext,
 * then reads both the context and the status. With Mode::whenDone an outcome stops the context,
 * while with Mode::atStopSignal the context keeps running and the status stays 0 even after
 * errors.
 */
#include <gtest/gtest.h>

#include <functional>

#include "installer/run_end.h"
#include "platform/process_self.h"

TEST(RunEnd, TheExitStatusTellsTheOutcomeOnlyInARunThatExitsWhenDone) {
    struct Case {
        const char* name;
        RunEnd::Mode mode;
        std::function<void(RunEnd&)> outcome;
        bool stopsTheContext;
        int exitStatus;
    };
    const Case cases[] = {
        {"completed", RunEnd::Mode::whenDone, [](RunEnd& end) { end.installCompleted(0); }, true, 0},
        {"completed with errors", RunEnd::Mode::whenDone, [](RunEnd& end) { end.installCompleted(3); }, true, 1},
        {"fatal stop", RunEnd::Mode::whenDone, [](RunEnd& end) { end.installFatallyStopped(); }, true, 1},
        {"postponed", RunEnd::Mode::whenDone, [](RunEnd& end) { end.installPostponed(); }, true,
         platform::tryAgainLaterExitStatus()},
        // A stop signal before the install had an outcome: nothing was installed.
        {"no outcome", RunEnd::Mode::whenDone, [](RunEnd&) {}, false, 1},
        {"the first outcome stands", RunEnd::Mode::whenDone,
         [](RunEnd& end) {
             // The failure is reported first on purpose: if the last outcome won, the status would
             // be 0 instead of 1.
             end.installFatallyStopped();
             end.installCompleted(0);
         },
         true, 1},
        {"errors, waiting for the stop signal", RunEnd::Mode::atStopSignal,
         [](RunEnd& end) { end.installCompleted(3); }, false, 0},
        {"fatal stop, waiting for the stop signal", RunEnd::Mode::atStopSignal,
         [](RunEnd& end) { end.installFatallyStopped(); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopContext ctx;
        RunEnd end(ctx, c.mode);
        c.outcome(end);
        EXPECT_EQ(ctx.stopped(), c.stopsTheContext);
        EXPECT_EQ(end.exitStatus(), c.exitStatus);
    }
}

TEST(RunEnd, TellsTheSummaryTheStatusThatACompletedInstallWillEndWith) {
    StopContext ctx;
    const RunEnd whenDone(ctx, RunEnd::Mode::whenDone);
    EXPECT_EQ(whenDone.exitStatusAfterCompletion(0), 0);
    EXPECT_EQ(whenDone.exitStatusAfterCompletion(2), 1);
    const RunEnd atStopSignal(ctx, RunEnd::Mode::atStopSignal);
    // An empty optional differs from status 0: in this mode the summary has no status to announce.
    EXPECT_EQ(atStopSignal.exitStatusAfterCompletion(0), std::nullopt);
    // Asking for the status ahead of time must not end the run, in either mode.
    EXPECT_FALSE(ctx.stopped());
}
