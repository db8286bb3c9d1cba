/*
 * Reads variables from the Windows process environment and writes them both there and to the C
 * library's copy, converting between UTF-8 and wide text.
 */
#include "support/environment.h"

#include <windows.h>

#include <stdlib.h>

#include "platform/wide_text_win32.h"

std::optional<std::string> environmentVariable(const std::string& name) {
    const std::wstring wideName = platform::toWide(name);
    // A size of 0 alone does not prove that the variable is unset, so the last error is cleared
    // here and decides below.
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    // The first call counts the terminating null and the second does not: "abc" gives 4, then 3.
    value.resize(length);
    return platform::toUtf8(value);
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wideName = platform::toWide(name);
    const std::wstring wideValue = value ? platform::toWide(*value) : std::wstring();
    // The process environment, which child processes inherit, and the C library's copy,
    // which getenv reads: code under test may use either.
    SetEnvironmentVariableW(wideName.c_str(), value ? wideValue.c_str() : nullptr);
    // An empty value removes the variable from the C library's copy, which is how a missing value
    // is passed on.
    _wputenv_s(wideName.c_str(), wideValue.c_str());
}

char searchPathSeparator() { return ';'; }
