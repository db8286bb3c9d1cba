// A Windows program for the end-to-end tests: it owns a console, starts a program in it
// and reports what that program left of the console's settings:
//     console-probe PROGRAM [ARGUMENT...]
// Before the start it sets the settings a user's console window has (code page 437,
// QuickEdit on, no escape sequences) and prints them; while the program runs it samples
// whether QuickEdit is off, and reports each change of it; after the program's end it prints the settings again and the
// program's exit status, and ends with that status. Each report is a line that begins
// with "console-probe ".
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct ConsoleSettings {
    UINT codePage = 0;
    DWORD inputMode = 0;
    DWORD outputMode = 0;
};

ConsoleSettings readSettings() {
    ConsoleSettings settings;
    settings.codePage = GetConsoleOutputCP();
    GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &settings.inputMode);
    GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &settings.outputMode);
    return settings;
}

void report(const std::string& line) {
    const std::string text = "console-probe " + line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string described(const ConsoleSettings& settings) {
    char text[96];
    std::snprintf(text, sizeof text, "code page %u, input mode 0x%lx, output mode 0x%lx", settings.codePage,
                  static_cast<unsigned long>(settings.inputMode), static_cast<unsigned long>(settings.outputMode));
    return text;
}

bool quickEditOff(DWORD inputMode) {
    return (inputMode & ENABLE_EXTENDED_FLAGS) != 0 && (inputMode & ENABLE_QUICK_EDIT_MODE) == 0;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc < 2) {
        report("usage: console-probe PROGRAM [ARGUMENT...]");
        return 2;
    }
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode) || !GetConsoleMode(output, &mode)) {
        report("has no console");
        return 2;
    }
    SetConsoleOutputCP(437);
    GetConsoleMode(input, &mode);
    SetConsoleMode(input, mode | ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE);
    GetConsoleMode(output, &mode);
    SetConsoleMode(output, mode & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING});
    const ConsoleSettings before = readSettings();
    report("before: " + described(before));

    // The program's path and arguments, each quoted (the tests pass none with quotes).
    std::wstring line;
    for (int index = 1; index < argc; ++index) line += (index > 1 ? L" \"" : L"\"") + std::wstring(argv[index]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        report("cannot start the program: error " + std::to_string(GetLastError()));
        return 2;
    }
    bool quickEditWasOff = false;
    bool quickEditIsOff = quickEditOff(before.inputMode);
    while (WaitForSingleObject(started.hProcess, 20) == WAIT_TIMEOUT) {
        GetConsoleMode(input, &mode);
        if (quickEditOff(mode) != quickEditIsOff) {
            quickEditIsOff = !quickEditIsOff;
            report(std::string("QuickEdit now: ") + (quickEditIsOff ? "off" : "on"));
        }
        quickEditWasOff = quickEditWasOff || quickEditIsOff;
    }
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);

    report("after: " + described(readSettings()));
    report(std::string("QuickEdit off while it ran: ") + (quickEditWasOff ? "yes" : "no"));
    report("exit status " + std::to_string(status));
    return static_cast<int>(status);
}
