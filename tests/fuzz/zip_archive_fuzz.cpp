// The ZIP reader on hostile archives: open, list, and stream every entry through inflate
// and the CRC check to a sink, the way the extraction does. Besides the sanitizers'
// findings, an entry must never give more bytes than its header announces, and a stream
// that ends cleanly must have given exactly that many.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "platform/fs/files.h"
#include "transfer/zip_archive.h"

namespace {

// The reader opens archives by path, so each input is written to one scratch file,
// removed when the fuzzer exits.
class ScratchFile {
public:
    ScratchFile()
        : path_((std::filesystem::temp_directory_path() /
                 ("zip_archive_fuzz-" + std::to_string(std::random_device()()) + ".zip"))
                    .string()) {}
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& write(std::string_view data) const {
        Expected<platform::File> file = platform::File::open(path_, platform::OpenMode::createTruncateWriteOnly);
        if (!file || file->writeAll(data) || file->close()) std::abort();
        return path_;
    }

private:
    std::string path_;
};

void drain(ZipArchive& archive, const ZipEntry& entry) {
    (void)entryMode(entry);
    Expected<std::unique_ptr<ByteReader>> stream = archive.openEntry(entry);
    if (!stream) return;
    std::array<char, 64 * 1024> sink;
    std::uint64_t total = 0;
    for (;;) {
        Expected<std::size_t> got = (*stream)->read(sink);
        if (!got) break;
        total += *got;
        if (total > entry.uncompressedSize) std::abort();
        if (*got == 0) {
            if (total != entry.uncompressedSize) std::abort();
            break;
        }
    }
    (void)(*stream)->close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFile scratch;
    const std::string& path = scratch.write(std::string_view(reinterpret_cast<const char*>(data), size));
    Expected<ZipArchive> archive = ZipArchive::open(path);
    if (!archive) return 0;
    for (const ZipEntry& entry : archive->entries()) drain(*archive, entry);
    return 0;
}
