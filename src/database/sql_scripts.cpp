/*
 * Runs two SQL scripts from the BCP folder through sqlcmd. Both go through runScript and differ in
 * how they report a failed run: Truncate logs the failure and the output itself, while Rebuild
 * logs nothing and hands the output to its caller as the failure's text.
 */
#include <vector>

#include "console/console_text.h"
#include "database/sql_server.h"
#include "database/sql_tools.h"
#include "log/logger.h"
#include "platform/process.h"

namespace {

platform::ProgramRun runScript(const std::string& host, const std::string& database, const std::string& script) {
    // The database name is passed twice: -d selects the database to use, -v defines the variable
    // db, which a script reads as $(db).
    return platform::runProgram("sqlcmd", {"-S", sql_server::localInstance(host), "-d", database, "-l",
                                           sql_server::loginTimeout, "-i", script, "-v", "db=" + database});
}

}  // namespace

MaybeFailure Truncate(const std::string& host, const std::string& database, const std::string& bcpFolder) {
    platform::ProgramRun run = runScript(host, database, bcpFolder + "DROP_TRUNCATE_ALL.sql");
    if (!run.failure) return std::nullopt;
    logEntry(run.failure->text() + " \r\n");
    logEntry(run.output + "\n");
    return run.failure;
}

MaybeFailure Rebuild(const std::string& host, const std::string& database, const std::string& bcpFolder) {
    platform::ProgramRun run = runScript(host, database, bcpFolder + "INDEX_ALL.sql");
    if (!run.failure) return std::nullopt;
    printText("\n");
    // The tool's output is the message, as it stands: it is never used as a format.
    return Failure(std::move(run.output));
}
