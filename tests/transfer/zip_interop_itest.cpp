// Archives made by the usual archivers, extracted by Unzip: the names, data, modes and
// times they write must all come through.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/fs/files.h"
#include "support/case_name.h"
#include "support/script_program.h"
#include "support/temp_folder.h"
#include "transfer/unzip_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// One file that must exist after extraction. The name is relative to the extraction folder, and
// the permissions are those the archive asks for, before the process's file creation mask is
// applied.
struct ExpectedFile {
    std::string name;
    std::string content;
    unsigned permissions;
    system_clock::time_point modified;
};

// The command is pasted after "TZ=UTC " and before " >/dev/null", so it has to begin with the
// program itself for the time zone to reach it.
struct InteropCase {
    const char* what;
    const char* tool;     // skipped when missing
    const char* command;  // run in the source folder; writes ../archive.zip
    std::vector<ExpectedFile> files;
};

const system_clock::time_point alphaTime = sys_days(2019y / March / 4) + 5h + 6min + 8s;
const system_clock::time_point scriptTime = sys_days(2020y / January / 2) + 3h + 4min + 6s;

// The source tree: d/ (0750), d/a.txt (0640) and d/ro.sql (0444), with times on even
// seconds so that MS-DOS times, with their two-second steps, keep them too.
void makeSourceTree(const std::string& root) {
    // Creates the root together with d, since the caller passes the path of a folder it has not
    // made.
    fs::create_directories(root + "/d");
    writeTextFile(root + "/d/a.txt", "alpha");
    writeTextFile(root + "/d/ro.sql", "select 1;");
    // Modes come after the writes, because ro.sql could not ordinarily be opened for writing once
    // it is 0444.
    fs::permissions(root + "/d", fs::perms(0750));
    fs::permissions(root + "/d/a.txt", fs::perms(0640));
    fs::permissions(root + "/d/ro.sql", fs::perms(0444));
    // Times are set last, since writing the text would replace them. The conversion is needed
    // because the file clock may count from another epoch than the system clock.
    fs::last_write_time(root + "/d/a.txt", fs::file_time_type::clock::from_sys(alphaTime));
    fs::last_write_time(root + "/d/ro.sql", fs::file_time_type::clock::from_sys(scriptTime));
}

// Folder d is not listed: the test reads each listed name back as a text file.
const std::vector<ExpectedFile> unixTree{{"d/a.txt", "alpha", 0640, alphaTime},
                                         {"d/ro.sql", "select 1;", 0444, scriptTime}};

// A script that writes entries of chosen creating systems and attributes, with only the
// MS-DOS time.
const char* pythonSystemsScript = R"(python3 -c '
import zipfile
def add(z, name, system, attributes, data):
    info = zipfile.ZipInfo(name, date_time=(2021, 5, 6, 7, 8, 10))
    info.create_system = system
    info.external_attr = attributes
    z.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED)
with zipfile.ZipFile("../archive.zip", "w") as z:
    add(z, "e/", 0, 0x10, "")
    add(z, "e/dos.txt", 0, 0x20, "dos")
    add(z, "e/dos-ro.txt", 0, 0x21, "read-only")
    add(z, "e/ntfs-ro.txt", 11, 0x01, "ntfs")
    add(z, "e/unix-ro.txt", 3, 0o100444 << 16, "unix")
    add(z, "e/other.txt", 10, 0xffffffff, "other")
')";

// The script's date_time has no time zone. The expected value takes it as UTC, the way extraction
// reads an MS-DOS time.
const system_clock::time_point pythonTime = sys_days(2021y / May / 6) + 7h + 8min + 10s;

class InteropTest : public ::testing::TestWithParam<InteropCase> {};

// Builds the source tree, lets the real archiver pack it, extracts the archive into a separate
// folder and compares each expected file. Both skips come before the temporary folder is made, so
// a machine without the tools does no work.
TEST_P(InteropTest, ExtractsWhatTheArchiverWrote) {
    const InteropCase& c = GetParam();
    if (const std::optional<std::string> why = whyLinuxToolsCannotRun()) GTEST_SKIP() << *why;
    // The shell's "command -v" gives a nonzero status when it cannot find the tool.
    if (std::system((std::string("command -v ") + c.tool + " >/dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << c.tool << " is not installed";
    }
    TempFolder folder;
    makeSourceTree(folder / "source");
    // Running inside source keeps that folder's name out of the entries and puts ../archive.zip
    // beside the tree, not in it. With TZ=UTC, archivers that store local MS-DOS time write the
    // same hour the test expects: 05:06:08 for d/a.txt.
    const std::string command = "cd '" + folder.path() + "/source' && TZ=UTC " + c.command + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::create_directory(folder / "MapData");

    UnzipRun result;
    result.run(folder / "archive.zip", folder / "MapData");
    EXPECT_EQ(result.errors, 0) << ::testing::PrintToString(result.log);
    EXPECT_EQ(result.log.back(), "Unzip Complete\r\n");
    for (const ExpectedFile& file : c.files) {
        const std::string path = folder / ("MapData/" + file.name);
        EXPECT_EQ(readTextFile(path), file.content) << file.name;
        // Extraction is expected to honour the creation mask: with a mask of 022, a requested 0666
        // must be 0644 on disk, while 0444 stays as it is.
        EXPECT_EQ(static_cast<unsigned>(fs::status(path).permissions()) & 0777,
                  file.permissions & ~platform::fileCreationMask())
            << file.name;
        // Compared exactly, without tolerance, which works because the source times are whole,
        // even seconds.
        EXPECT_EQ(fs::file_time_type::clock::to_sys(fs::last_write_time(path)), file.modified) << file.name;
    }
}

// The rows sharing unixTree vary the container while the result must stay the same: extended,
// MS-DOS or NTFS times, ZIP64 records, and data stored uncompressed (-0, -mx=0). The
// creating-systems row needs its own list because its script makes up entries that are not in the
// source tree.
INSTANTIATE_TEST_SUITE_P(
    Archivers, InteropTest,
    ::testing::Values(InteropCase{"zip, extended timestamps", "zip", "zip -qr ../archive.zip d", unixTree},
                      InteropCase{"zip, forced ZIP64", "zip", "zip -qr -fz ../archive.zip d", unixTree},
                      InteropCase{"zip, stored", "zip", "zip -qr -0 ../archive.zip d", unixTree},
                      InteropCase{"python zipfile, MS-DOS times", "python3", "python3 -m zipfile -c ../archive.zip d",
                                  unixTree},
                      InteropCase{"python zipfile, creating systems",
                                  "python3",
                                  pythonSystemsScript,
                                  {{"e/dos.txt", "dos", 0666, pythonTime},
                                   {"e/dos-ro.txt", "read-only", 0444, pythonTime},
                                   {"e/ntfs-ro.txt", "ntfs", 0444, pythonTime},
                                   {"e/unix-ro.txt", "unix", 0444, pythonTime},
                                   {"e/other.txt", "other", 0, pythonTime}}},
                      InteropCase{"7z, NTFS times", "7z", "7z a -tzip ../archive.zip d", unixTree},
                      InteropCase{"7z, stored", "7z", "7z a -tzip -mx=0 ../archive.zip d", unixTree}),
    NamedByWhat());

}  // namespace
