#include "installer/fatal_stop.h"

#include "log/logger.h"

void pFatal(const StopContext& ctx, const Failure& err, const BarList& bars, RunEnd& runEnd) {
    for (const auto& bar : bars) bar->abort(true);
    logEntry("Error during install:\r\n\r\n " + err.text() + "\r\n\r\n");
    logEntry("Please contact your System Administrator");
    runEnd.installFatallyStopped();
    ctx.wait();
}
