/*
 * Looks the file up in its folder, where the entry carries both its names, and returns the short
 * one if it differs from the long one.
 */
#include <windows.h>

#include "platform/wide_text_win32.h"
#include "support/short_name.h"

std::optional<std::string> shortNameOf(const std::string& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(platform::toWide(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    ::FindClose(search);
    // An empty alternate name means that the file system holds no short name for this file.
    if (found.cAlternateFileName[0] == L'\0') return std::nullopt;
    const std::string alias = platform::toUtf8(found.cAlternateFileName);
    if (alias == platform::toUtf8(found.cFileName)) return std::nullopt;
    return alias;
}
