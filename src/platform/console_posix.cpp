#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"

namespace platform {

namespace {

bool writeWhole(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool writeOut(std::string_view text) { return writeWhole(STDOUT_FILENO, text); }
bool writeErr(std::string_view text) { return writeWhole(STDERR_FILENO, text); }

// Every POSIX terminal reads escape sequences.
bool writeOutInPlace(int, std::string_view) { return false; }

bool outputIsConsole() { return ::isatty(STDOUT_FILENO) == 1; }

std::optional<int> consoleColumns() {
    if (!outputIsConsole()) return std::nullopt;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
    return static_cast<int>(size.ws_col);
}

InputLine skipInputLine() {
    // Byte by byte, so that nothing after the line end is taken from the next prompt.
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return InputLine::endOfInput;
        if (byte == '\n') return InputLine::read;
    }
}

// A terminal's settings are left as they are: nothing here changes them.
void restoreConsole() {}

KeepConsoleWritable::KeepConsoleWritable() = default;
KeepConsoleWritable::~KeepConsoleWritable() = default;

void endProcess(int status) { std::_Exit(status); }

}  // namespace platform
