/*
 * Sends a status body through an independent JSON parser and compares what comes out with what
 * went in. The test writes the body and a small Python script to a temporary folder, runs the
 * script, and reads back one file for each member plus one that lists the member names.
 */
#include "report/status_body.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/script_program.h"
#include "support/temp_folder.h"

namespace {

using namespace std::string_literals;

// Decodes the body with a strict JSON parser of its own (Python's, which refuses raw
// control characters in strings) and writes the member names and each value back as bytes.
constexpr const char* decoder = R"(import json, sys
record = json.load(open(sys.argv[1], encoding="utf-8"))
open(sys.argv[2] + "/names", "w", encoding="utf-8").write(" ".join(record))
for name, value in record.items():
    open(sys.argv[2] + "/" + name, "wb").write(value.encode("utf-8"))
)";

TEST(StatusBodyJson, StaysValidJsonAndDecodesToTheValuesGiven) {
    if (const std::optional<std::string> why = whyLinuxToolsCannotRun()) GTEST_SKIP() << *why;
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not available";
    TempFolder folder;
    // The s suffix makes the log a std::string of the literal's full length; as a plain C string
    // it would end at the \0 and lose "end".
    const StatusRecord record{.name = "ABCMDT01",
                              .agency = "ABC",
                              .set = "B",
                              .status = "3 errors",
                              .log = "say \"hi\" to C:\\MapData\\\r\n\t\x01\x1f\0end"s};
    writeTextFile(folder / "decoder.py", decoder);
    writeTextFile(folder / "body.json", statusBody(record));

    const std::string command =
        "python3 " + (folder / "decoder.py") + " " + (folder / "body.json") + " " + folder.path();
    // A body that is not valid JSON raises an exception in the script, which then exits with a
    // non-zero status.
    ASSERT_EQ(std::system(command.c_str()), 0) << readTextFile(folder / "body.json");

    // Python dictionaries keep insertion order, so this also checks the order of the members in
    // the body.
    EXPECT_EQ(readTextFile(folder / "names"), "name agency set status log");
    EXPECT_EQ(readTextFile(folder / "name"), record.name);
    EXPECT_EQ(readTextFile(folder / "agency"), record.agency);
    EXPECT_EQ(readTextFile(folder / "set"), record.set);
    EXPECT_EQ(readTextFile(folder / "status"), record.status);
    EXPECT_EQ(readTextFile(folder / "log"), record.log);
}

}  // namespace
