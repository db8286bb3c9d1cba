// Extraction throughput: extracts one archive into one folder with Unzip and prints MiB/s
// (of uncompressed data), files/s and the peak resident memory.
//
//   bench_extract [--workers N] <archive.zip> <folder>
//
// N workers write the file entries (default: one per hardware thread). bench/race runs
// it against bsdtar and unzip in interleaved rounds; bench/README has the figures. Build
// it without sanitizers, in Release, for numbers.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/wait_group.h"
#include "peak_memory.h"
#include "platform/fs/files.h"
#include "platform/fs/folders.h"
#include "progress/silent_bar.h"
#include "transfer/inflate.h"
#include "transfer/unzip.h"
#include "transfer/zip_archive.h"

int main(int argc, char** argv) {
    unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    if (argc == 5 && std::string(argv[1]) == "--workers") {
        workers = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        argv += 2;
        argc -= 2;
    }
    if (argc != 3 || workers == 0) {
        std::fprintf(stderr, "usage: %s [--workers N] <archive.zip> <folder>\n", argv[0]);
        return 2;
    }
    const std::string archive = argv[1];
    const std::string folder = argv[2];

    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    {
        Expected<ZipArchive> listing = ZipArchive::open(archive);
        if (!listing) {
            std::fprintf(stderr, "%s\n", listing.failure().text().c_str());
            return 1;
        }
        for (const ZipEntry& entry : listing->entries()) {
            ++entries;
            bytes += entry.uncompressedSize;
        }
    }
    if (MaybeFailure failure = platform::makeFolders(folder, 0755)) {
        std::fprintf(stderr, "%s\n", failure->text().c_str());
        return 1;
    }

    SilentBar bar;
    WaitGroup wg;
    OneShotSignal binReady;
    ErrorTally errors;
    errors.put(0);
    wg.add(1);
    Expected<platform::File> file = platform::File::open(archive, platform::OpenMode::readOnly);
    if (!file) {
        std::fprintf(stderr, "%s\n", file.failure().text().c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    Unzip(std::make_shared<platform::File>(std::move(*file)), folder, bar, wg, binReady, errors, workers);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const double mebibytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf(
        "%s, %u workers: entries %llu, %.1f MiB in %.3f s: %.1f MiB/s, %.0f files/s, errors %d, peak memory %s\n",
        inflateBackend().name, workers, static_cast<unsigned long long>(entries), mebibytes, seconds,
        mebibytes / seconds, static_cast<double>(entries) / seconds, errors.take(), peakResidentMemory().c_str());
    return 0;
}
