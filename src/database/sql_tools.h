#pragma once
// The SQL Server command-line tools run against the workstation's own SQLEXPRESS
// instance: `bcp` loads one table from its data and format files, `sqlcmd` runs the
// drop-and-truncate script before the loads and the index script after them. Every file
// they are given lies in `bcpFolder`, the BCP folder with its closing separator.
#include <string>

#include "common/error_tally.h"
#include "common/failure.h"
#include "common/wait_group.h"
#include "progress/progress_bar.h"

// Loads `database`.dbo.`table` from `table`.bcp with the format `table`.xml. Runs as a
// load task of its own: a failed load is logged with the tool's output (or, when the
// tool could not be started, with the reason) and counted in `errors`. Either way it advances `bar` by one and, as its
// last act, releases one count of `wg`.
void WriteBins(const std::string& host, const std::string& database, const std::string& table, WaitGroup& wg,
               ProgressBar& bar, ErrorTally& errors, const std::string& bcpFolder);

// Runs DROP_TRUNCATE_ALL.sql against `database`; a failure is logged, followed by the
// tool's output, and returned.
MaybeFailure Truncate(const std::string& host, const std::string& database, const std::string& bcpFolder);

// Runs INDEX_ALL.sql against `database`; a failure writes an empty console line and
// carries the tool's output, exactly as captured, as its text.
MaybeFailure Rebuild(const std::string& host, const std::string& database, const std::string& bcpFolder);
