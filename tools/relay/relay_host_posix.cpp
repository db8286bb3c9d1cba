/*
 * Answers the relay's questions about its process through POSIX calls and /proc, and writes its
 * output straight to file descriptors. Failures are not reported: a failed path lookup gives an
 * empty string, and a failed write drops the remaining data.
 */
#include "relay_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

extern char** environ;

namespace relay {
namespace {

void writeAll(int descriptor, std::string_view data) {
    // A write may take just part of the data, as pipes do, so the rest is offered again; an
    // interrupted call is simply repeated.
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

// Needs argc of at least 1; with argc 3 it copies argv[1] and argv[2].
std::vector<std::string> arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::string ownFile() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator, so its return value is the sole source of the length.
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return path;
}

std::string workingFolder() {
    std::string path(PATH_MAX, '\0');
    if (::getcwd(path.data(), path.size()) == nullptr) return "";
    path.resize(path.find('\0'));
    return path;
}

std::vector<std::string> environment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    return variables;
}

void writeOutput(std::string_view data) { writeAll(STDOUT_FILENO, data); }
void writeError(std::string_view data) { writeAll(STDERR_FILENO, data); }

void appendLine(const std::string& path, std::string_view line) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return;
    writeAll(descriptor, line);
    ::close(descriptor);
}

}  // namespace relay
