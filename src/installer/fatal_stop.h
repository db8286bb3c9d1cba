#pragma once
#include <memory>
#include <vector>

#include "common/failure.h"
#include "common/stop_context.h"
#include "progress/progress_bar.h"

using BarList = std::vector<std::shared_ptr<ProgressBar>>;

// The fatal stop: aborts and drops every bar in list order, logs the failure and the
// request to call the administrator, and waits until the stop context ends. It returns
// only then, when the process is already shutting down: every caller returns at once.
void pFatal(const StopContext& ctx, const Failure& err, const BarList& bars);
