// Faults that only a parallel extraction can have: a bins-ready signal before the last
// bin file is complete, a count or a log that differs from the serial extraction's (in
// its order too), a file written before the folder entry that makes its folder, log
// entries mixed up, a bar that counts entries still waiting for a worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/std_regex.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"
#include "transfer/unzip.h"
#include "transfer/unzip_run.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned manyWorkers = 4;

class UnzipParallelTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::string archive = folder / "dataset.zip";
    std::string target = folder / "MapData";

    void SetUp() override { fs::create_directory(target); }
    std::string at(const std::string& relative) const { return target + "/" + relative; }

    void extractAfresh(UnzipRun& run, unsigned workers) {
        fs::remove_all(target);
        fs::create_directory(target);
        run.run(archive, target, workers);
    }
};

TEST_F(UnzipParallelTest, BinsReadyComesOnlyOnceEveryBinFileIsComplete) {
    // Large bin files first, small ones after: the small ones finish first.
    std::vector<ZipWriterEntry> entries{unixFolder("BCP/")};
    for (int i = 0; i < 8; ++i) {
        const char fill = static_cast<char>('a' + i);
        entries.push_back(unixFile("BCP/T" + std::to_string(i) + ".bcp", std::string((8 - i) * 400000, fill)));
    }
    for (int i = 0; i < 30; ++i) entries.push_back(unixFile("map" + std::to_string(i) + ".shp", "m"));
    writeZip(archive, entries);

    for (int round = 0; round < 5; ++round) {
        fs::remove_all(target);
        fs::create_directory(target);
        UnzipRun run;
        bool completeAtSignal = true;
        std::thread database([&] {
            run.binReady.wait();
            for (std::size_t i = 1; i <= 8; ++i) {
                const std::string path = at(entries[i].name);
                // Written whole, and its times set: the last step before the file counts.
                const bool whole = pathExists(path) && readTextFile(path) == entries[i].data;
                const bool dated = whole && fs::last_write_time(path) <
                                                fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
                if (!whole || !dated) completeAtSignal = false;
            }
        });
        run.run(archive, target, manyWorkers);
        database.join();
        EXPECT_EQ(run.errors, 0);
        EXPECT_TRUE(completeAtSignal) << "round " << round;
    }
}

TEST_F(UnzipParallelTest, CountsAndLogsWhatTheSerialExtractionDoes) {
    std::vector<ZipWriterEntry> entries{unixFolder("BCP/"), unixFolder("BDATASET/")};
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        ZipWriterEntry corrupt = unixFile("BCP/bad" + n + ".bcp", std::string(20000 + i, 'c'));
        corrupt.badCrc = true;
        entries.push_back(corrupt);
        entries.push_back(unixFile("NOFOLDER" + n + "/a.sql", "x"));
        entries.push_back(unixFile("../outside" + n, "x"));
        entries.push_back(unixFile("BDATASET/same.txt", "version " + n));  // the last one stays
        entries.push_back(unixFile("BDATASET/t" + n + ".map", std::string(3000, 't')));
        // A file, then a file below it as if it were a folder: written at once, the
        // second would find nothing there instead of a file in its way.
        entries.push_back(unixFile("BDATASET/f" + n, std::string(20000, 'f')));
        entries.push_back(unixFile("BDATASET/f" + n + "/inner", "x"));
    }
    writeZip(archive, entries);

    UnzipRun serial;
    extractAfresh(serial, 1);
    EXPECT_EQ(serial.errors, 40 * (1 + 3 + 3 + 1));  // checksum; two unopened targets, three each; path

    // Every entry whole: one message of a known form, ending where it should.
    const std::regex wholeEntry(
        "Unzip (Started|Complete)\r\n|"
        ".*: illegal file path\r\n|"
        "Error copying file: zip: checksum error, BCP/bad[0-9]+\\.bcp\r\n|"
        "Error opening target: [^\r\n]*, [^\r\n]*(NOFOLDER[0-9]+[/\\\\]a\\.sql|f[0-9]+[/\\\\]inner)"
        "; Error copying file: [^\r\n]*; Error closing: [^\r\n]*\r\n");
    // A few rounds, since the workers meet differently each time.
    for (int round = 0; round < 3; ++round) {
        UnzipRun parallel;
        extractAfresh(parallel, manyWorkers);
        EXPECT_EQ(parallel.errors, serial.errors) << "round " << round;
        // Entry by entry in archive order, as the serial extraction logs them.
        EXPECT_EQ(parallel.log, serial.log) << "round " << round;
        EXPECT_EQ(readTextFile(at("BDATASET/same.txt")), "version 39");
        EXPECT_TRUE(parallel.binReady.given());
        EXPECT_EQ(parallel.bar.increments().size(), entries.size());
        for (const std::string& message : parallel.log) {
            EXPECT_TRUE(std::regex_match(message, wholeEntry)) << message;
        }
    }
}

TEST_F(UnzipParallelTest, ALongEntryKeepsItsPlaceInTheLog) {
    // The first entry is written long after the others have failed; its own failure comes
    // only at its end, when the checksum is checked.
    ZipWriterEntry big = unixFile("BCP/big.bcp", std::string(16 * 1024 * 1024, 'b'));
    big.badCrc = true;
    std::vector<ZipWriterEntry> entries{unixFolder("BCP/"), big};
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        entries.push_back(unixFile("../outside" + n, "x"));
        entries.push_back(unixFile("NOFOLDER" + n + "/a.sql", "x"));
    }
    writeZip(archive, entries);

    UnzipRun serial;
    extractAfresh(serial, 1);
    ASSERT_GE(serial.log.size(), 3u);
    EXPECT_EQ(serial.log[1], "Error copying file: zip: checksum error, BCP/big.bcp\r\n");
    UnzipRun parallel;
    extractAfresh(parallel, manyWorkers);
    EXPECT_EQ(parallel.log, serial.log);
    EXPECT_EQ(parallel.errors, serial.errors);
}

// A bar that, at the increment that completes it, notes how many of the archive's
// files are on disk whole.
class WholeFilesAtCompletion final : public ProgressBar {
public:
    WholeFilesAtCompletion(std::vector<std::string> paths, std::uintmax_t size)
        : paths_(std::move(paths)), size_(size) {}

    void setTotal(std::int64_t total, bool) override {
        std::lock_guard lock(mutex_);
        total_ = total;
    }
    void increment(std::int64_t n) override {
        std::lock_guard lock(mutex_);
        count_ += n;
        if (count_ != total_) return;
        std::error_code error;
        wholeAtCompletion_ = std::count_if(
            paths_.begin(), paths_.end(), [&](const std::string& path) { return fs::file_size(path, error) == size_; });
    }
    void abort(bool) override {}

    std::ptrdiff_t wholeAtCompletion() const {
        std::lock_guard lock(mutex_);
        return wholeAtCompletion_;
    }

private:
    const std::vector<std::string> paths_;
    const std::uintmax_t size_;
    mutable std::mutex mutex_;
    std::int64_t total_ = 0;
    std::int64_t count_ = 0;
    std::ptrdiff_t wholeAtCompletion_ = -1;
};

TEST_F(UnzipParallelTest, TheBarCountsAFileWhenItsWorkerBeginsIt) {
    // Entries waiting for a worker are not counted: when the bar completes, at most one
    // file per worker can still be in the writing.
    constexpr std::size_t fileCount = 6 * manyWorkers;
    constexpr std::size_t fileSize = 2 * 1024 * 1024;
    std::vector<ZipWriterEntry> entries;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < fileCount; ++i) {
        entries.push_back(unixFile(std::to_string(i) + ".map", std::string(fileSize, static_cast<char>('a' + i % 26))));
        paths.push_back(at(entries.back().name));
    }
    writeZip(archive, entries);

    WholeFilesAtCompletion bar(paths, fileSize);
    ErrorTally errors;
    errors.put(0);
    WaitGroup wg;
    wg.add(1);
    OneShotSignal binReady;
    Unzip(openedArchive(archive), target, bar, wg, binReady, errors, manyWorkers);
    EXPECT_EQ(errors.take(), 0);
    EXPECT_GE(bar.wholeAtCompletion(), static_cast<std::ptrdiff_t>(fileCount - manyWorkers));
}

TEST_F(UnzipParallelTest, FoldersExistBeforeTheFilesInsideThem) {
    std::vector<ZipWriterEntry> entries;
    for (int d = 0; d < 30; ++d) {
        const std::string name = "BDATASET/L" + std::to_string(d) + "/";
        entries.push_back(unixFolder(name));
        for (int f = 0; f < 10; ++f) entries.push_back(unixFile(name + "t" + std::to_string(f), "tile"));
    }
    // A file first, then a folder entry at its path: the folder entry finds the file.
    entries.push_back(unixFile("BDATASET/x", std::string(500000, 'x')));
    entries.push_back(unixFolder("BDATASET/x/"));
    // A file, then a folder entry below it: the folder entry finds the file in its way.
    entries.push_back(unixFile("BDATASET/y", std::string(500000, 'y')));
    entries.push_back(unixFolder("BDATASET/y/z/"));
    writeZip(archive, entries);

    UnzipRun run;
    extractAfresh(run, manyWorkers);
    EXPECT_EQ(run.errors, 0);
    EXPECT_EQ(run.log, (std::vector<std::string>{"Unzip Started\r\n", "Unzip Complete\r\n"}));
    EXPECT_EQ(readTextFile(at("BDATASET/L29/t9")), "tile");
    EXPECT_TRUE(fs::is_regular_file(at("BDATASET/x")));
    EXPECT_EQ(readTextFile(at("BDATASET/y")), std::string(500000, 'y'));
}

}  // namespace
