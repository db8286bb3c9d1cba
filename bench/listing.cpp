// Memory of an archive's listing: opens the archive (central directory, local headers,
// overlap check) and prints the entry count, the time taken and the peak resident memory.
//
//   bench_listing <archive.zip>
//
// A directory of a million records, to see that the listing costs about the directory's
// own size (bench/README):
//
//   bench/make-many-entries.py 1000000 /tmp/million.zip
//   build-rel/bench/bench_listing /tmp/million.zip
#include <chrono>
#include <cstdio>

#include "peak_memory.h"
#include "transfer/zip_archive.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <archive.zip>\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    Expected<ZipArchive> archive = ZipArchive::open(argv[1]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!archive) {
        std::fprintf(stderr, "%s\n", archive.failure().text().c_str());
        return 1;
    }
    std::printf("entries %zu, opened in %.3f s, peak memory %s\n", archive->entries().size(), seconds,
                peakResidentMemory().c_str());
    return 0;
}
