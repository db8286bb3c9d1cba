// Extraction throughput: extracts one archive into one folder with Unzip and prints MiB/s
// (of uncompressed data), files/s and the peak resident memory.
//
//   bench_extract <archive.zip> <folder>
//
// Comparing with unzip and bsdtar on the same data (see bench/README-extract.md):
//
//   tools/make-sample-dataset --output /tmp/sample.zip --size-mib 1024
//   rm -rf /tmp/x && mkdir /tmp/x && time unzip -qq -o /tmp/sample.zip -d /tmp/x
//   rm -rf /tmp/x && mkdir /tmp/x && time bsdtar -xf /tmp/sample.zip -C /tmp/x
//   rm -rf /tmp/x && mkdir /tmp/x && build/bench/bench_extract /tmp/sample.zip /tmp/x
//
// Build it without sanitizers (-DINSTALLER_SANITIZE=OFF, RelWithDebInfo) for numbers.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "peak_memory.h"
#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/wait_group.h"
#include "platform/files.h"
#include "progress/progress_bar.h"
#include "transfer/unzip.h"
#include "transfer/zip_archive.h"

namespace {

class SilentBar final : public ProgressBar {
public:
    void setTotal(std::int64_t, bool) override {}
    void increment(std::int64_t) override {}
    void abort(bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <archive.zip> <folder>\n", argv[0]);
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
    const auto start = std::chrono::steady_clock::now();
    Unzip(archive, folder, bar, wg, binReady, errors);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const double mebibytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("entries %llu, %.1f MiB in %.3f s: %.1f MiB/s, %.0f files/s, errors %d, peak memory %s\n",
                static_cast<unsigned long long>(entries), mebibytes, seconds, mebibytes / seconds,
                static_cast<double>(entries) / seconds, errors.take(), peakResidentMemory().c_str());
    return 0;
}
