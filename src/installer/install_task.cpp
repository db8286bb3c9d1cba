#include "installer/install_task.h"

#include "installer/install_stages.h"
#include "log/logger.h"

namespace {
constexpr int barWidth = 64;
constexpr std::chrono::milliseconds refreshPeriod{480};
}  // namespace

InstallState::InstallState(InstallInputs inputs) : in(std::move(inputs)), pb(in.ctx, barWidth, refreshPeriod) {}

void runInstallTask(InstallInputs inputs) {
    InstallState state(std::move(inputs));
    switch (runTransferStage(state)) {
        case TransferOutcome::fatallyStopped:
            return;
        case TransferOutcome::binsMissing:
            // Truncating the tables with nothing to load them from would empty the
            // workstation's GIS tables: the database stage is left out. A build without
            // one has no tables to leave alone, and nothing to count beyond the
            // extraction's own failures.
            if (isMobile(state.in.settings)) {
                logEntry("Bin files missing, GIS tables left unchanged\r\n");
                state.in.errors.countOne();
                state.sqlBar1->abort(false);
                state.sqlBar2->abort(false);
            }
            break;
        case TransferOutcome::binsReady:
            if (isMobile(state.in.settings)) runDatabaseStage(state);
            break;
    }
    runCompletionStage(state);
}
