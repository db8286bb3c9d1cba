// The extraction on hostile archives, all the way to the file system: each input is
// extracted by Unzip, with two workers, into a fresh map folder, which sits in a scratch
// folder beside a file and a sibling folder whose name starts like the map folder's.
// Nothing may appear or change beside the map folder, and the product's own removal must
// then take the whole scratch folder away, whatever the archive left in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>

#include "common/error_tally.h"
#include "common/one_shot_signal.h"
#include "common/wait_group.h"
#include "log/logger.h"
#include "platform/fs/files.h"
#include "platform/fs/folders.h"
#include "platform/fs/removal.h"
#include "progress/silent_bar.h"
#include "transfer/unzip.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view sentinelText = "beside the map folder";

void check(bool holds) {
    if (!holds) std::abort();
}

void writeFile(const std::string& path, std::string_view data) {
    Expected<platform::File> file = platform::File::open(path, platform::OpenMode::createTruncateWriteOnly);
    check(file && !file->writeAll(data) && !file->close());
}

std::string readFile(const std::string& path) {
    Expected<platform::File> file = platform::File::open(path, platform::OpenMode::readOnly);
    check(static_cast<bool>(file));
    std::string text(256, '\0');
    Expected<std::size_t> got = file->read(text);
    check(static_cast<bool>(got));
    text.resize(*got);
    return text;
}

// Every line of the extraction's log begins an entry of its own (no name can forge one),
// and none is longer than a failing entry's bounded text allows, however long its names.
constexpr std::size_t longestLogLine = 8 * 1024;

void checkLogLines(const std::string& path) {
    Expected<platform::File> file = platform::File::open(path, platform::OpenMode::readOnly);
    check(static_cast<bool>(file));
    std::string text;
    for (std::string piece(64 * 1024, '\0');;) {
        Expected<std::size_t> got = file->read(piece);
        check(static_cast<bool>(got));
        if (*got == 0) break;
        text.append(piece, 0, *got);
    }
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        check(end != std::string::npos);
        const std::string_view line = std::string_view(text).substr(start, end - start);
        check(line.size() <= longestLogLine);
        check(line.size() > 20 && line[4] == '/' && line[7] == '/' && line[10] == ' ' && line[19] == ' ');
        start = end + 1;
    }
}

std::set<std::string> namesIn(const std::string& folder) {
    Expected<platform::FolderListing> listing = platform::FolderListing::open(folder);
    check(static_cast<bool>(listing));
    Expected<std::vector<std::string>> names = listing->names();
    check(static_cast<bool>(names));
    return {names->begin(), names->end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string scratch =
        (fs::temp_directory_path() / ("unzip_tree_fuzz-" + std::to_string(std::random_device()()))).string();
    const std::string map = scratch + "/MapData";
    const std::string archive = scratch + "/hostile.zip";
    check(!platform::makeFolder(scratch, 0700));
    check(!platform::makeFolder(map, 0700));
    check(!platform::makeFolder(scratch + "/MapData2", 0700));
    writeFile(scratch + "/sentinel", sentinelText);
    writeFile(archive, std::string_view(reinterpret_cast<const char*>(data), size));
    // The log goes to a file of its own, read back below: the fuzzer's output stays readable.
    const std::string log = scratch + "/unzip.log";
    Expected<platform::File> logFile = platform::File::open(log, platform::OpenMode::appendReadWrite, 0600);
    check(static_cast<bool>(logFile));
    logToFile(std::move(*logFile));

    SilentBar bar;
    WaitGroup wg;
    OneShotSignal binReady;
    ErrorTally errors;
    errors.put(0);
    wg.add(1);
    Expected<platform::File> file = platform::File::open(archive, platform::OpenMode::readOnly);
    check(file.ok());
    Unzip(std::make_shared<platform::File>(std::move(*file)), map, bar, wg, binReady, errors, 2);
    closeLogFile();
    checkLogLines(log);

    check(namesIn(scratch) == std::set<std::string>{"MapData", "MapData2", "hostile.zip", "sentinel", "unzip.log"});
    check(namesIn(scratch + "/MapData2").empty());
    check(readFile(scratch + "/sentinel") == sentinelText);
    check(!platform::removeAll(scratch));
    check(platform::isMissing(platform::queryPath(scratch)));
    return 0;
}
