#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/path_rules.h"
#include "platform/wide_text_win32.h"

namespace platform {

namespace {

bool isDriveLetterPrefix(std::string_view path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices whatever extension follows.
bool isReservedDeviceName(std::string_view element) {
    const std::string base = upperAscii(element.substr(0, element.find('.')));
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(plain.begin(), plain.end(), base) != plain.end()) return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' &&
           base[3] <= '9';
}

}  // namespace

bool isAbsolutePath(std::string_view path) {
    if (isDriveLetterPrefix(path)) return path.size() >= 3 && isPathSeparator(path[2]);
    return path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1]);
}

bool isAllowedPathElement(std::string_view element) {
    if (element.find(':') != std::string_view::npos) return false;
    if (!element.empty() && (element.back() == '.' || element.back() == ' ')) return false;
    return !isReservedDeviceName(element);
}

bool fitsPlainPathLimit(std::string_view path) { return toWide(path).size() < MAX_PATH; }

std::string pathComparisonKey(std::string_view path) {
    std::wstring wide = toWide(path);
    if (wide.empty()) return {};
    // The invariant locale without linguistic casing maps each UTF-16 unit through the
    // system's upper-case table, one unit to one, as the file system does.
    std::wstring upper(wide.size(), L'\0');
    const int mapped = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                                       upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    // Without the mapping (no memory), ASCII folding is the part every system agrees on.
    if (mapped != static_cast<int>(upper.size())) {
        for (wchar_t& c : wide) c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
        return toUtf8(wide);
    }
    return toUtf8(upper);
}

}  // namespace platform
