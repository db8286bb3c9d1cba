/*
 * Answers the relay's questions about its process through the wide Windows API and converts the
 * results to UTF-8, so callers handle narrow strings alone. Output goes through WriteFile, past
 * the C streams and their newline translation. A failed lookup yields empty text or an empty list.
 */
#include "relay_host.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/wide_text_win32.h"

namespace relay {
namespace {

void writeAll(DWORD which, std::string_view data) {
    const HANDLE handle = GetStdHandle(which);
    while (!data.empty()) {
        DWORD written = 0;
        // WriteFile takes a 32-bit size, so longer data goes out in pieces of at most 256 MiB.
        const DWORD size = data.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(data.size());
        if (!WriteFile(handle, data.data(), size, &written, nullptr) || written == 0) return;
        data.remove_prefix(written);
    }
}

}  // namespace

std::vector<std::string> arguments(int, char**) {
    // The narrow argv would pass through the ANSI code page; the wide command line keeps
    // every character.
    int count = 0;
    // The array and its strings are one block, released by a single LocalFree. Entry 0 is the
    // program name, so copying starts at 1.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; wide != nullptr && i < count; ++i) result.push_back(platform::toUtf8(wide[i]));
    LocalFree(wide);
    return result;
}

std::string ownFile() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return platform::toUtf8(path);
}

std::string workingFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    // When the buffer is too small, the call returns the size it needs, not a length; that counts
    // as failure and gives an empty path.
    path.resize(length < path.size() ? length : 0);
    return platform::toUtf8(path);
}

std::vector<std::string> environment() {
    std::vector<std::string> variables;
    LPWCH block = GetEnvironmentStringsW();
    // The block holds strings ending in a null, with an empty one closing it. For "A=1" the step
    // is 3 + 1 characters.
    for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
        variables.push_back(platform::toUtf8(entry));
    }
    if (block != nullptr) FreeEnvironmentStringsW(block);
    return variables;
}

void writeOutput(std::string_view data) { writeAll(STD_OUTPUT_HANDLE, data); }
void writeError(std::string_view data) { writeAll(STD_ERROR_HANDLE, data); }

void appendLine(const std::string& path, std::string_view line) {
    // Appending data only: the system puts each write at the end, whoever else appends.
    const HANDLE file = CreateFileW(platform::toWide(path).c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    // A single call, not the writeAll loop, so that another relay's line cannot land between two
    // pieces.
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace relay
