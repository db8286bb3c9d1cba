#pragma once
#include <memory>
#include <vector>

#include "common/failure.h"
#include "common/stop_context.h"
#include "installer/run_end.h"
#include "progress/progress_bar.h"

using BarList = std::vector<std::shared_ptr<ProgressBar>>;

// The fatal stop: aborts and drops every bar in list order, logs the failure and the
// request to call the administrator, tells `runEnd` (a run that exits when done ends the
// stop context there), and waits until the stop context ends. It returns only then, when
// the process is already shutting down: every caller returns at once.
void pFatal(const StopContext& ctx, const Failure& err, const BarList& bars, RunEnd& runEnd);
