#pragma once
#include <memory>
#include <vector>

#include "common/failure.h"
#include "common/stop_context.h"
#include "installer/run_end.h"
#include "progress/display.h"
#include "progress/progress_bar.h"

using BarList = std::vector<std::shared_ptr<ProgressBar>>;

// The fatal stop: aborts and drops every bar in list order, lets `display` draw its last
// frame without them, logs the failure and the request to call the administrator, writes
// both to the console too when the log no longer goes there (a person at the console
// must be able to tell a failed install from a hung one), tells `runEnd` (a run that
// exits when done ends the stop context there), and waits until the stop context ends.
// It returns only then, when the process is already shutting down: every caller returns
// at once.
void pFatal(const StopContext& ctx, const Failure& err, const BarList& bars, ProgressDisplay& display, RunEnd& runEnd);
// The same at start-up, before the install task has made its display.
void pFatal(const StopContext& ctx, const Failure& err, const BarList& bars, RunEnd& runEnd);
