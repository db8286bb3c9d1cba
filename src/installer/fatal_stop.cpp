#include "installer/fatal_stop.h"

#include <string>

#include "log/logger.h"
#include "progress/console_text.h"

namespace {

void stopFatally(const StopContext& ctx, const Failure& err, const BarList& bars, ProgressDisplay* display,
                 RunEnd& runEnd) {
    for (const auto& bar : bars) bar->abort(true);
    if (display != nullptr) display->drawLastFrame();
    const std::string failure = "Error during install:\r\n\r\n " + err.text() + "\r\n\r\n";
    const std::string request = "Please contact your System Administrator";
    const bool consoleHasTheLog = logReachesConsole();
    logEntry(failure);
    logEntry(request);
    if (!consoleHasTheLog) printText(failure + request + "\n");
    runEnd.installFatallyStopped();
    ctx.wait();
}

}  // namespace

void pFatal(const StopContext& ctx, const Failure& err, const BarList& bars, ProgressDisplay& display,
            RunEnd& runEnd) {
    stopFatally(ctx, err, bars, &display, runEnd);
}

void pFatal(const StopContext& ctx, const Failure& err, const BarList& bars, RunEnd& runEnd) {
    stopFatally(ctx, err, bars, nullptr, runEnd);
}
