#include <thread>
#include <vector>

#include "database/sql_tools.h"
#include "installer/install_stages.h"
#include "log/logger.h"
#include "platform/process.h"

namespace {

constexpr std::chrono::milliseconds pauseBeforeLoad{250};

// Starts one load task per table, each after a pause of its own.
void startLoads(InstallState& state, const std::string& database, const std::vector<std::string>& tables,
                const std::string& bcpFolder, std::vector<std::thread>& loads) {
    InstallInputs& in = state.in;
    for (const std::string& table : tables) {
        state.wg.add(1);
        in.ctx.sleepFor(pauseBeforeLoad);
        loads.emplace_back([&state, &in, database, table, bcpFolder] {
            WriteBins(in.host, database, table, state.wg, *state.sqlBar2, in.errors, bcpFolder);
        });
    }
}

}  // namespace

void runDatabaseStage(InstallState& state) {
    const StageTimer timer(state.times.tableLoads);
    InstallInputs& in = state.in;
    // The process ends soon after the stop signal: the tools go first, so that none goes
    // on loading a table after the installer has gone (and a rerun would race it).
    const StopCallback endTools(in.ctx, platform::endChildPrograms);
    const std::string bcpFolder = mapPaths(in.settings).bcpFolder;

    logEntry("Dropping Indexes\r\n");
    if (MaybeFailure failure = Truncate(in.host, in.datasetDB, bcpFolder)) {
        logEntry("Error Running Truncate Script on GIS: " + failure->text() + "\r\n");
        in.errors.countOne();
    }

    std::vector<std::thread> loads;
    startLoads(state, in.premiseHazardsDB, in.premiseTables, bcpFolder, loads);
    state.sqlBar1->increment(static_cast<std::int64_t>(in.premiseTables.size()));
    startLoads(state, in.datasetDB, in.gisTables, bcpFolder, loads);
    state.sqlBar1->increment(static_cast<std::int64_t>(in.gisTables.size()));

    state.wg.wait();
    for (std::thread& load : loads) load.join();
    state.zipwg.wait();

    logEntry("Rebuilding Indexes\r\n");
    if (MaybeFailure failure = Rebuild(in.host, in.datasetDB, bcpFolder)) {
        in.errors.countOne();
        logEntry("Error Running INDEX Script on GIS: " + failure->text() + "\r\n");
    }
    state.sqlBar2->increment(1);
}
