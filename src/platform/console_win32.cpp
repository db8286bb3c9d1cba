// Standard output, standard error and standard input through the process's standard
// handles. Texts go out as UTF-8 bytes through WriteFile: on first use the console (when
// there is one) is switched to the UTF-8 output code page and, where it allows it, to
// escape-sequence processing; endProcess puts both back as they were, as they belong to
// the console window and outlive the process.
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "platform/console.h"

namespace platform {

namespace {

class ConsoleSettings {
public:
    ConsoleSettings() {
        const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (!::GetConsoleMode(output, &mode)) return;
        output_ = output;
        originalMode_ = mode;
        originalCodePage_ = ::GetConsoleOutputCP();
        ::SetConsoleOutputCP(CP_UTF8);
        // Fails on consoles older than Windows 10; writeOutInPlace then takes lines back
        // through the console itself.
        ::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }

    void restore() const {
        if (output_ == nullptr) return;
        ::SetConsoleMode(output_, originalMode_);
        ::SetConsoleOutputCP(originalCodePage_);
    }

private:
    HANDLE output_ = nullptr;
    DWORD originalMode_ = 0;
    UINT originalCodePage_ = 0;
};

const ConsoleSettings& consoleSettings() {
    static const ConsoleSettings settings;
    return settings;
}

// Whole texts, and a take-back with the text written after it, never interleave.
std::mutex& writeMutex() {
    static std::mutex mutex;
    return mutex;
}

bool writeWholeLocked(HANDLE handle, std::string_view text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    while (!text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return false;
        text.remove_prefix(written);
    }
    return true;
}

bool writeWhole(DWORD standardHandle, std::string_view text) {
    consoleSettings();
    std::lock_guard lock(writeMutex());
    return writeWholeLocked(::GetStdHandle(standardHandle), text);
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool writeOut(std::string_view text) { return writeWhole(STD_OUTPUT_HANDLE, text); }
bool writeErr(std::string_view text) { return writeWhole(STD_ERROR_HANDLE, text); }

bool writeOutInPlace(int linesBack, std::string_view text) {
    consoleSettings();
    std::lock_guard lock(writeMutex());
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    if (!::GetConsoleMode(output, &mode) || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
        !::GetConsoleScreenBufferInfo(output, &buffer)) {
        return false;
    }
    const SHORT cursorRow = buffer.dwCursorPosition.Y;
    const COORD top{0, static_cast<SHORT>(std::max(0, cursorRow - std::max(0, linesBack)))};
    const DWORD cells = static_cast<DWORD>(buffer.dwSize.X) * static_cast<DWORD>(cursorRow - top.Y);
    DWORD filled = 0;
    ::FillConsoleOutputCharacterW(output, L' ', cells, top, &filled);
    ::FillConsoleOutputAttribute(output, buffer.wAttributes, cells, top, &filled);
    ::SetConsoleCursorPosition(output, top);
    writeWholeLocked(output, text);
    return true;
}

bool outputIsConsole() { return isConsole(::GetStdHandle(STD_OUTPUT_HANDLE)); }

std::optional<int> consoleColumns() {
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &buffer)) return std::nullopt;
    const int columns = buffer.srWindow.Right - buffer.srWindow.Left + 1;
    if (columns <= 0) return std::nullopt;
    return columns;
}

InputLine skipInputLine() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    const bool console = isConsole(input);
    // Byte by byte, so that nothing after the line end is taken from the next prompt.
    for (;;) {
        char byte = 0;
        DWORD got = 0;
        ::SetLastError(ERROR_SUCCESS);
        const bool read = ::ReadFile(input, &byte, 1, &got, nullptr) != 0;
        // Ctrl+C ends a console read early, as a signal interrupts a read on POSIX: the
        // line is still to come.
        if (console && got == 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) continue;
        if (!read || got == 0) return InputLine::endOfInput;
        if (byte == '\n') return InputLine::read;
    }
}

void endProcess(int status) {
    consoleSettings().restore();
    // At once: no static destructors, no DLL detach routines, no waiting for threads.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));  // not reached
}

}  // namespace platform
