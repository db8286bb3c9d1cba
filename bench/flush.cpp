// What putting an extraction on the disk costs: extracts one archive with Unzip in
// interleaved rounds, each into a fresh folder, three ways, and prints the medians and
// their ratios to the plain extraction:
//
//   none  Unzip alone: the data may still be in the cache when it returns.
//   each  Unzip, then every extracted file flushed on its own (File::flush), in the
//         order of the tree: one flush per file, as a flush before each close would do.
//   end   Unzip, then the whole file system flushed once (platform::flushFileSystemOf),
//         as the install does before it says it is complete.
//
// "each" flushes the files after the extraction instead of before each close: the same
// number of flushes, each one forcing its file and the file system's journal out on its
// own, so that it shows what flushing before each close would cost.
//
//   bench_flush <archive.zip> <folder> [rounds]
//
// Build it without sanitizers, in Release. bench/README has the figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/wait_group.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_flush.h"
#include "platform/fs/folders.h"
#include "platform/fs/removal.h"
#include "progress/silent_bar.h"
#include "transfer/unzip.h"

namespace {

bool extract(const std::string& archive, const std::string& folder) {
    if (platform::makeFolders(folder, 0755)) return false;
    SilentBar bar;
    WaitGroup wg;
    OneShotSignal binReady;
    ErrorTally errors;
    errors.put(0);
    wg.add(1);
    Expected<platform::File> file = platform::File::open(archive, platform::OpenMode::readOnly);
    if (!file) return false;
    Unzip(std::make_shared<platform::File>(std::move(*file)), folder, bar, wg, binReady, errors);
    return errors.take() == 0;
}

bool flushEach(const std::string& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        Expected<platform::File> file =
            platform::File::open(entry.path().string(), platform::OpenMode::appendReadWrite);
        if (!file || file->flush() || file->close()) return false;
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <archive.zip> <folder> [rounds]\n", argv[0]);
        return 2;
    }
    const std::string archive = argv[1];
    const std::string base = argv[2];
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const std::vector<std::string> ways = {"none", "each", "end"};
    std::map<std::string, std::vector<double>> seconds;
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& way : ways) {
            const std::string folder = base + "/" + way + "-" + std::to_string(round);
            (void)platform::flushFileSystemOf(base);  // no earlier round's data left to write meanwhile
            const auto start = std::chrono::steady_clock::now();
            bool done = extract(archive, folder);
            if (way == "each") done = done && flushEach(folder);
            if (way == "end")
                done = done && platform::flushFileSystemOf(folder).kind == platform::FlushOutcome::Kind::flushed;
            seconds[way].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (!done) std::fprintf(stderr, "%s: failed in round %d\n", way.c_str(), round + 1);
            (void)platform::removeAll(folder);
        }
    }
    const double plain = median(seconds["none"]);
    for (const std::string& way : ways) {
        const double value = median(seconds[way]);
        std::printf("%-5s median %.2f s  x none %.2f\n", way.c_str(), value, value / plain);
    }
    return 0;
}
