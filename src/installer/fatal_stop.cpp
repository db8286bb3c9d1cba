#include "installer/fatal_stop.h"

#include <string>

#include "common/printable_text.h"
#include "console/console_text.h"
#include "log/logger.h"

namespace {

void stopFatally(const StopContext& ctx, const Failure& err, const BarList& bars, ProgressDisplay* display,
                 RunEnd& runEnd) {
    for (const auto& bar : bars) bar->abort(true);
    if (display != nullptr) display->drawLastFrame();
    // The failure may quote a URL or a peer's words: whatever a control character reached
    // it by, it goes to the console and the log escaped.
    const std::string failure = "Error during install:\r\n\r\n " + escapeControlCharacters(err.text()) + "\r\n\r\n";
    const std::string request = "Please contact your System Administrator";
    const bool consoleHasTheLog = logReachesConsole();
    logEntry(failure);
    logEntry(request);
    if (!consoleHasTheLog) printText(failure + request + "\n");
    runEnd.installFatallyStopped();
    ctx.wait();
}

}  // namespace

void pFatal(const StopContext& ctx, const Failure& err, const BarList& bars, ProgressDisplay& display, RunEnd& runEnd) {
    stopFatally(ctx, err, bars, &display, runEnd);
}

void pFatal(const StopContext& ctx, const Failure& err, const BarList& bars, RunEnd& runEnd) {
    stopFatally(ctx, err, bars, nullptr, runEnd);
}
