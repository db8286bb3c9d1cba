// Entry-path cleaning and the guard on any target folder and entry name. Cleaning is
// idempotent, and a path the guard accepts lies inside the folder: it is the cleaned
// folder, a separator and a remainder none of whose elements is empty, "." or "..".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fs/files.h"
#include "transfer/entry_path.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

void requireIdempotentCleaning(std::string_view path) {
    const std::string cleaned = cleanPath(path);
    require(cleanPath(cleaned) == cleaned);
}

// Every element names a real step down.
bool onlyRealElements(std::string_view path) {
    for (;;) {
        const std::size_t end = path.find(platform::pathSeparator);
        const std::string_view element = path.substr(0, end);
        if (element.empty() || element == "." || element == "..") return false;
        if (end == std::string_view::npos) return true;
        path.remove_prefix(end + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string target = input.ConsumeRandomLengthString();
    const std::string name = input.ConsumeRemainingBytesAsString();

    requireIdempotentCleaning(target);
    requireIdempotentCleaning(name);
    const std::string path = joinEntryPath(target, name);
    require(cleanPath(path) == path);

    if (!isInsideFolder(path, target)) return 0;
    const std::string folder = cleanPath(target);
    require(path.size() > folder.size() + 1);
    require(path.starts_with(folder) && path[folder.size()] == platform::pathSeparator);
    require(path.find('\0') == std::string::npos);
    require(onlyRealElements(std::string_view(path).substr(folder.size() + 1)));
    return 0;
}
