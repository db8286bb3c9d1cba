// WriteBins, Truncate and Rebuild against fake bcp and sqlcmd programs on the search path.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "common/error_tally.h"
#include "common/wait_group.h"
#include "database/sql_tools.h"
#include "support/counting_bar.h"
#include "support/environment.h"
#include "support/fake_tools.h"
#include "support/log_capture.h"
#include "support/system_texts.h"

namespace {

using Arguments = std::vector<std::string>;

const std::string bcpFolder = "/var/lib/MapData/BCP/";
const std::vector<std::string> elevenTables = {"PREMISE_HAZARD_AREA", "PREMISE_HAZARD",      "STREET_RANGE",
                                               "ADDRESS_POINT",       "STREET_INTERSECTION", "STREET_CENTERLINE",
                                               "AREA_NAME",           "COMMON_PLACE",        "GIS_SETTINGS",
                                               "PLACE_NAME",          "STREETTYPES"};

// What one load leaves behind: its log messages, the final error tally and the bar's count.
struct LoadOutcome {
    std::vector<std::string> log;
    int errors = 0;
    std::int64_t barCount = 0;
};

// One WriteBins as a load task runs it, with wg raised for it beforehand.
LoadOutcome loadOneTable(const std::string& table, int errorsBefore = 0) {
    LogCapture capture;
    WaitGroup wg;
    CountingBar bar;
    ErrorTally errors;
    // The tally starts at a known value, so a success must give it back unchanged and a failure
    // must add exactly one: 2 becomes 3.
    errors.put(errorsBefore);
    wg.add(1);
    WriteBins("WS-042", "GISSQL_Dataset", table, wg, bar, errors, bcpFolder);
    // WriteBins has already returned on this thread, so this passes only if it released the count
    // raised above; a forgotten release hangs here.
    wg.wait();
    return {capture.messages(), errors.take(), bar.count()};
}

TEST(WriteBins, RunsBcpWithTheFifteenArgumentsAndLogsTheCopy) {
    FakeToolFolder tools;
    tools.install("bcp", "echo '10 rows copied.'; exit 0");

    const LoadOutcome outcome = loadOneTable("STREET_RANGE", 4);

    const Arguments expected = {"GISSQL_Dataset.dbo.STREET_RANGE",
                                "in",
                                "/var/lib/MapData/BCP/STREET_RANGE.bcp",
                                "-l",
                                "60",
                                "-b",
                                "10000",
                                "-T",
                                "-S",
                                "WS-042\\SQLEXPRESS",
                                "-q",
                                "-h",
                                "TABLOCK",
                                "-f",
                                "/var/lib/MapData/BCP/STREET_RANGE.xml"};
    // One expected run in the list also proves that bcp was started exactly once, with the
    // arguments in this order.
    EXPECT_EQ(tools.runsOf("bcp"), std::vector<Arguments>{expected});
    // The fake's own "10 rows copied." is absent: a successful load logs only its own line.
    EXPECT_EQ(outcome.log, std::vector<std::string>{"Copied Table STREET_RANGE\r\n"});
    EXPECT_EQ(outcome.errors, 4);
    EXPECT_EQ(outcome.barCount, 1);
}

TEST(WriteBins, AFailedLoadLogsTheToolOutputAsItStandsAndCountsOneError) {
    FakeToolFolder tools;
    // The output holds percent signs, which would come out garbled if it were ever used as a
    // format string. The stderr line must not appear in the log, since only standard output is
    // reported.
    tools.install("bcp", "cat \"$OUTPUT\"; echo 'only on stderr' >&2; exit 1",
                  "SQLState = 37000, 100% %s %d failed\r\nError = [Bulk load] line 2\r\n");

    const LoadOutcome outcome = loadOneTable("PLACE_NAME", 2);

    // The output keeps its own line end and the log entry adds another, hence the doubled \r\n.
    EXPECT_EQ(outcome.log, std::vector<std::string>{"Error Copying Table PLACE_NAME: SQLState = 37000, 100% %s %d "
                                                    "failed\r\nError = [Bulk load] line 2\r\n\r\n"});
    EXPECT_EQ(outcome.errors, 3);
    // A failed load moves the bar on too, so the bar counts finished loads and not successful
    // ones.
    EXPECT_EQ(outcome.barCount, 1);
}

TEST(WriteBins, ALoadWhoseToolCannotStartLogsWhyInPlaceOfTheOutputAndStillFinishes) {
    struct Case {
        const char* name;
        bool broken;  // false: no bcp on the search path at all
    };
    for (const Case& c : {Case{"missing", false}, Case{"not a program", true}}) {
        SCOPED_TRACE(c.name);
        // Made anew for each case: its destructor restores PATH, so the narrowed path of the first
        // case does not leak into the second.
        FakeToolFolder tools;
        if (c.broken)
            tools.installBroken("bcp");
        else
            setEnvironmentVariable("PATH", tools.path());

        const LoadOutcome outcome = loadOneTable("GIS_SETTINGS");

        // Why the tool could not start, in place of the output it never wrote: the
        // program, then the reason (for the file that is no program, the system's words).
        ASSERT_EQ(outcome.log.size(), 1u);
        const std::string& line = outcome.log[0];
        const std::string head = "Error Copying Table GIS_SETTINGS: exec: \"";
        EXPECT_TRUE(line.starts_with(head) && line.ends_with("\r\n")) << line;
        const std::size_t reason = line.find("\": ");
        ASSERT_NE(reason, std::string::npos) << line;
        // Three characters for the quote, colon and blank, two for the closing \r\n: anything
        // beyond them is a reason that is not empty.
        EXPECT_GT(line.size(), reason + 3 + 2) << line;
        if (!c.broken) {
            EXPECT_EQ(line, head + "bcp\": executable file not found in " + searchPathName() + "\r\n");
        }
        EXPECT_EQ(outcome.errors, 1);
        EXPECT_EQ(outcome.barCount, 1);
    }
}

TEST(WriteBins, ElevenConcurrentLoadsKeepTheTallyAndTheBarExact) {
    FakeToolFolder tools;
    // Three tables fail; every load takes a little while so that they overlap.
    tools.install(
        "bcp",
        "sleep 0.2\n"
        "case \"$1\" in *.STREET_RANGE|*.PLACE_NAME|*.PREMISE_HAZARD) echo \"cannot load $1\"; exit 1;; esac\n"
        "echo 'rows copied.'");
    LogCapture capture;
    WaitGroup wg;
    CountingBar bar;
    ErrorTally errors;
    // One error from before the loads plus the three failing tables gives the 4 expected below.
    errors.put(1);

    std::vector<std::thread> loads;
    for (const std::string& table : elevenTables) {
        // Raised before the thread starts; raised inside it, the wait below could find the count
        // at zero and return too early.
        wg.add(1);
        // The table name is copied into the task, while the group, bar and tally are shared by
        // reference and must outlive the threads.
        loads.emplace_back([&, table] { WriteBins("WS-042", "DB", table, wg, bar, errors, bcpFolder); });
    }
    wg.wait();
    // The wait only shows that the counts were released; the threads may still be ending, and
    // destroying an unjoined std::thread terminates the program.
    for (std::thread& load : loads) load.join();

    EXPECT_EQ(errors.take(), 4);
    EXPECT_EQ(bar.count(), 11);
    EXPECT_EQ(tools.runsOf("bcp").size(), 11u);
    std::vector<std::string> log = capture.messages();
    // The loads finish in any order, so both lists are sorted before they are compared.
    std::sort(log.begin(), log.end());
    std::vector<std::string> expected;
    for (const std::string& table : elevenTables) {
        // The same three tables as in the fake script. Its patterns must match to the end of the
        // argument, so PREMISE_HAZARD_AREA is copied although PREMISE_HAZARD fails.
        if (table == "STREET_RANGE" || table == "PLACE_NAME" || table == "PREMISE_HAZARD")
            expected.push_back("Error Copying Table " + table + ": cannot load DB.dbo." + table + "\n\r\n");
        else
            expected.push_back("Copied Table " + table + "\r\n");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(log, expected);
}

// Truncate and Rebuild are expected to run sqlcmd with the same arguments apart from the script;
// -v hands the database name to that script as the variable db.
Arguments sqlcmdArguments(const std::string& script) {
    return {"-S", "WS-042\\SQLEXPRESS", "-d", "GISSQL_Dataset",   "-l", "60",
            "-i", bcpFolder + script,   "-v", "db=GISSQL_Dataset"};
}

TEST(Truncate, RunsTheDropAndTruncateScriptAndSucceedsQuietly) {
    FakeToolFolder tools;
    tools.install("sqlcmd", "echo 'Changed database context'; exit 0");
    LogCapture capture;

    // An empty MaybeFailure means success, so false is the good result here.
    EXPECT_FALSE(Truncate("WS-042", "GISSQL_Dataset", bcpFolder));

    EXPECT_EQ(tools.runsOf("sqlcmd"), std::vector<Arguments>{sqlcmdArguments("DROP_TRUNCATE_ALL.sql")});
    EXPECT_EQ(capture.messages(), std::vector<std::string>{});
}

TEST(Truncate, AFailedScriptLogsTheRunFailureThenTheOutput) {
    FakeToolFolder tools;
    tools.install("sqlcmd", "cat \"$OUTPUT\"; exit 1", "Msg 3701, 50% done: %s\r\n");
    LogCapture capture;

    const MaybeFailure failure = Truncate("WS-042", "GISSQL_Dataset", bcpFolder);

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), "exit status 1");
    // Two entries: the failure's text with a blank and \r\n, then the tool's output with \n added,
    // which is why the second ends in \r\n\n.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"exit status 1 \r\n", "Msg 3701, 50% done: %s\r\n\n"}));
}

TEST(Truncate, AToolThatCannotStartIsReturnedByName) {
    FakeToolFolder tools;
    // PATH now holds only the fake folder, where no sqlcmd was installed, so even a real one on
    // the machine cannot be found.
    setEnvironmentVariable("PATH", tools.path());
    LogCapture capture;

    const MaybeFailure failure = Truncate("WS-042", "GISSQL_Dataset", bcpFolder);

    ASSERT_TRUE(failure);
    const std::string notFound = "exec: \"sqlcmd\": executable file not found in " + searchPathName();
    EXPECT_EQ(failure->text(), notFound);
    // The tool never ran and left no output, so the second entry is only the added line feed.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{notFound + " \r\n", "\n"}));
}

TEST(Rebuild, RunsTheIndexScript) {
    FakeToolFolder tools;
    tools.install("sqlcmd", "exit 0");
    LogCapture capture;
    // Rebuild reports a failure on standard output and not in the log, so silence after a success
    // has to be checked there.
    testing::internal::CaptureStdout();

    EXPECT_FALSE(Rebuild("WS-042", "GISSQL_Dataset", bcpFolder));

    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(tools.runsOf("sqlcmd"), std::vector<Arguments>{sqlcmdArguments("INDEX_ALL.sql")});
}

TEST(Rebuild, AFailedScriptWritesAnEmptyLineAndCarriesTheOutputUnchanged) {
    struct Case {
        const char* name;
        std::string output;
    };
    // The empty output matters because the failure's text is then empty too, and it must still
    // count as a failure.
    for (const Case& c : {Case{"percent signs", "Msg 1088: 100% of %s %v %d\r\n"}, Case{"no output", ""}}) {
        SCOPED_TRACE(c.name);
        FakeToolFolder tools;
        tools.install("sqlcmd", "cat \"$OUTPUT\"; echo 'lost on stderr' >&2; exit 1", c.output);
        LogCapture capture;
        testing::internal::CaptureStdout();

        const MaybeFailure failure = Rebuild("WS-042", "GISSQL_Dataset", bcpFolder);

        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
        ASSERT_TRUE(failure);
        // Unlike Truncate, which returns "exit status 1", Rebuild returns what the tool wrote to
        // standard output, without the stderr line.
        EXPECT_EQ(failure->text(), c.output);
        EXPECT_EQ(capture.messages(), std::vector<std::string>{});
    }
}

}  // namespace
