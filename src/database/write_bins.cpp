#include <vector>

#include "database/sql_server.h"
#include "database/sql_tools.h"
#include "log/logger.h"
#include "platform/process.h"

namespace {

std::vector<std::string> bulkCopyArguments(const std::string& host, const std::string& database,
                                           const std::string& table, const std::string& bcpFolder) {
    return {database + ".dbo." + table,
            "in",
            bcpFolder + table + ".bcp",
            "-l",
            sql_server::loginTimeout,
            "-b",
            "10000",  // rows per batch
            "-T",     // Windows authentication: no user name or password on the command line
            "-S",
            sql_server::localInstance(host),
            "-q",
            "-h",
            "TABLOCK",
            "-f",
            bcpFolder + table + ".xml"};
}

}  // namespace

void WriteBins(const std::string& host, const std::string& database, const std::string& table, WaitGroup& wg,
               ProgressBar& bar, ErrorTally& errors, const std::string& bcpFolder) {
    const platform::ProgramRun run = platform::runProgram("bcp", bulkCopyArguments(host, database, table, bcpFolder));
    if (run.failure) {
        // The tool's own output says what went wrong; the exit status adds nothing. A tool
        // that never started wrote nothing: why it could not start takes the output's place.
        const std::string& why = run.started ? run.output : run.failure->text();
        logEntry("Error Copying Table " + table + ": " + why + "\r\n");
        errors.countOne();
    } else {
        logEntry("Copied Table " + table + "\r\n");
    }
    bar.increment(1);
    wg.done();
}
