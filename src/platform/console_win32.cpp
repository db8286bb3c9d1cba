// Standard output, standard error and standard input through the process's standard
// handles. Texts go out as UTF-8 bytes through WriteFile: on first use the console (when
// there is one) is switched to the UTF-8 output code page and, where it allows it, to
// escape-sequence processing. Both belong to the console window and outlive the process,
// as does the input mode that KeepConsoleWritable changes: restoreConsole puts all of
// them back as they were.
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "platform/console.h"

namespace platform {

namespace {

// What the program changed in its console, to be put back. Guarded by a mutex of its
// own, never held during a write: a write can block (a selection in the window holds
// it), and restoring must still go through.
class ConsoleChanges {
public:
    // Switches the output, once, unless the console was restored already.
    void switchOutput() {
        std::lock_guard lock(mutex_);
        if (outputSwitched_ || restored_) return;
        outputSwitched_ = true;
        const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (!::GetConsoleMode(output, &mode)) return;
        output_ = output;
        outputMode_ = mode;
        codePage_ = ::GetConsoleOutputCP();
        ::SetConsoleOutputCP(CP_UTF8);
        // Fails on consoles older than Windows 10 and where an organisation forces the
        // legacy console; writeOutInPlace then takes lines back through the console itself.
        ::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }

    void quickEditOff() {
        std::lock_guard lock(mutex_);
        if (input_ != nullptr || restored_) return;
        const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        if (!::GetConsoleMode(input, &mode)) return;
        input_ = input;
        inputMode_ = mode;
        // The QuickEdit flag counts only together with the extended flags.
        ::SetConsoleMode(input, (mode | ENABLE_EXTENDED_FLAGS) & ~DWORD{ENABLE_QUICK_EDIT_MODE});
    }

    void putInputBack() {
        std::lock_guard lock(mutex_);
        putInputBackLocked();
    }

    void restore() {
        std::lock_guard lock(mutex_);
        restored_ = true;
        putInputBackLocked();
        if (output_ == nullptr) return;
        ::SetConsoleMode(output_, outputMode_);
        ::SetConsoleOutputCP(codePage_);
        output_ = nullptr;
    }

private:
    void putInputBackLocked() {
        if (input_ == nullptr) return;
        // QuickEdit comes back on only with the extended flags.
        const DWORD extended = (inputMode_ & ENABLE_QUICK_EDIT_MODE) != 0 ? ENABLE_EXTENDED_FLAGS : 0;
        ::SetConsoleMode(input_, inputMode_ | extended);
        input_ = nullptr;
    }

    std::mutex mutex_;
    bool outputSwitched_ = false;
    bool restored_ = false;
    HANDLE output_ = nullptr;  // set while the output is switched
    DWORD outputMode_ = 0;
    UINT codePage_ = 0;
    HANDLE input_ = nullptr;  // set while QuickEdit is off
    DWORD inputMode_ = 0;
};

ConsoleChanges& consoleChanges() {
    static ConsoleChanges changes;
    return changes;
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
    consoleChanges().switchOutput();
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
    consoleChanges().switchOutput();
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
    // The width depends on the mode that the first write sets.
    consoleChanges().switchOutput();
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    DWORD mode = 0;
    if (!::GetConsoleScreenBufferInfo(output, &buffer) || !::GetConsoleMode(output, &mode)) return std::nullopt;
    int columns = buffer.srWindow.Right - buffer.srWindow.Left + 1;
    // The legacy console moves the cursor on as soon as the last column is written.
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) --columns;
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

void restoreConsole() { consoleChanges().restore(); }

KeepConsoleWritable::KeepConsoleWritable() { consoleChanges().quickEditOff(); }
KeepConsoleWritable::~KeepConsoleWritable() { consoleChanges().putInputBack(); }

void endProcess(int status) {
    restoreConsole();
    // At once: no static destructors, no DLL detach routines, no waiting for threads.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    ::ExitProcess(static_cast<UINT>(status));  // not reached
}

}  // namespace platform
