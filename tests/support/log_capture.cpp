/*
 * Opens a file in a temporary folder, hands it to the process-wide logger until destruction, and
 * splits the text read back into entries.
 */
#include "support/log_capture.h"

#include "common/std_regex.h"
#include "log/logger.h"
#include "platform/fs/files.h"

LogCapture::LogCapture() : path_(folder_ / "capture.log") {
    Expected<platform::File> file = platform::File::open(path_, platform::OpenMode::appendReadWrite, 0666);
    if (file) logToFile(std::move(*file));
}

LogCapture::~LogCapture() { closeLogFile(); }

std::string LogCapture::text() const { return readTextFile(path_); }

std::vector<std::string> LogCapture::messages() const {
    static const std::regex prefix(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
    const std::string all = text();
    std::vector<std::string> messages;
    std::string::size_type start = 0;
    while (start < all.size()) {
        std::string::size_type end = all.find('\n', start);
        // Steps past the line feed, so each message keeps its own; a last line without one ends at
        // the text's end.
        end = end == std::string::npos ? all.size() : end + 1;
        const std::string line = all.substr(start, end - start);
        // A first line without a prefix still starts an entry, as there is none to append to.
        if (std::regex_search(line, prefix) || messages.empty()) {
            messages.push_back(line.size() >= 20 ? line.substr(20) : line);
        } else {
            messages.back() += line;
        }
        start = end;
    }
    return messages;
}
