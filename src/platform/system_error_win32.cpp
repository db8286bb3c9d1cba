/*
 * Turns Windows error codes into UTF-8 text through the system's message table.
 */
#include "platform/system_error_win32.h"

#include <windows.h>

#include "platform/wide_text_win32.h"

namespace platform {

std::string systemErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    // IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments are passed for
    // them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // On failure the length is 0, so the view is empty and code 5 would give "error 5".
    std::wstring_view message(buffer, length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.remove_suffix(1);
    }
    std::string text = message.empty() ? "error " + std::to_string(code) : toUtf8(message);
    ::LocalFree(buffer);
    return text;
}

std::string lastErrorText() { return systemErrorText(::GetLastError()); }

}  // namespace platform
