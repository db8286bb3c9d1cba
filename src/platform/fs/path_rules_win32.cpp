#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "platform/fs/path_rules.h"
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

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices whatever extension follows, and
// whatever blanks stand before it ("CON .txt"). The system counts the superscript digits
// among the port numbers too ("COM¹" is a serial port).
bool isReservedDeviceName(std::string_view element) {
    std::string_view base = element.substr(0, element.find('.'));
    while (base.ends_with(' ')) base.remove_suffix(1);
    const std::string upper = upperAscii(base);
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(plain.begin(), plain.end(), upper) != plain.end()) return true;
    if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
    const std::string_view number = std::string_view(upper).substr(3);
    static constexpr std::array<std::string_view, 3> superscripts = {"\u00b9", "\u00b2", "\u00b3"};
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
           std::find(superscripts.begin(), superscripts.end(), number) != superscripts.end();
}

// A name shaped like a short (8.3) name that the file system makes up for a long one: a
// base of at most 8 characters holding a '~' followed by a letter or a digit
// ("LONGFI~1", or a hashed form such as "LONG~0S4"), and an extension of at most 3.
// Such a name may open another entry's file under its second name, where no comparison
// of the two names can tell.
bool hasShortNameForm(std::string_view element) {
    const std::size_t dot = element.find('.');
    const std::string_view base = element.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? "" : element.substr(dot + 1);
    if (base.size() > 8 || extension.size() > 3 || extension.find('.') != std::string_view::npos) return false;
    const std::size_t tilde = base.find('~');
    return tilde != std::string_view::npos && tilde + 1 < base.size() &&
           std::isalnum(static_cast<unsigned char>(base[tilde + 1]));
}

// Where the path element that begins at `start` ends.
std::size_t elementEnd(std::string_view path, std::size_t start) {
    while (start < path.size() && !isPathSeparator(path[start])) ++start;
    return start;
}

struct Root {
    std::size_t length = 0;
    bool namesVolume = false;  // the root says which volume, not only "this drive"
};

// "\\server\share", "\\?\C:", "\\?\UNC\server\share" and their "\\.\" twins: the
// elements after the two separators, each of which must be there for the root to name
// a volume.
Root networkStyleRoot(std::string_view path) {
    std::size_t end = elementEnd(path, 2);
    const std::string_view first = path.substr(2, end - 2);
    std::size_t elementsAfter = 1;
    if ((first == "?" || first == ".") && end < path.size()) {
        const std::size_t next = end + 1;
        if (upperAscii(path.substr(next, elementEnd(path, next) - next)) == "UNC") elementsAfter = 3;
    }
    bool whole = !first.empty();
    for (; elementsAfter > 0; --elementsAfter) {
        if (end == path.size()) return Root{end, false};
        const std::size_t start = end + 1;
        end = elementEnd(path, start);
        whole = whole && end > start;
    }
    return Root{end, whole};
}

Root rootOf(std::string_view path) {
    if (isDriveLetterPrefix(path)) {
        return path.size() >= 3 && isPathSeparator(path[2]) ? Root{3, true} : Root{};
    }
    if (path.empty() || !isPathSeparator(path[0])) return Root{};
    if (path.size() < 2 || !isPathSeparator(path[1])) return Root{1, false};
    return networkStyleRoot(path);
}

}  // namespace

bool isAbsolutePath(std::string_view path) { return rootOf(path).namesVolume; }

std::size_t pathRootLength(std::string_view path) { return rootOf(path).length; }

bool isAllowedPathElement(std::string_view element) {
    if (element.find(':') != std::string_view::npos) return false;
    if (!element.empty() && (element.back() == '.' || element.back() == ' ')) return false;
    return !isReservedDeviceName(element) && !hasShortNameForm(element);
}

bool fitsPlainPathLimit(std::string_view path) { return toWide(path).size() < MAX_PATH; }

std::string pathComparisonKey(std::string_view path) {
    std::wstring wide = toWide(path);
    if (wide.empty()) return {};
    // The invariant locale without linguistic casing maps each UTF-16 unit through the
    // system's upper-case table, one unit to one, as the file system does.
    std::wstring upper(wide.size(), L'\0');
    const int mapped =
        ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                        upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    // Without the mapping (no memory), ASCII folding is the part every system agrees on.
    if (mapped != static_cast<int>(upper.size())) {
        for (wchar_t& c : wide) c = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
        return toUtf8(wide);
    }
    return toUtf8(upper);
}

}  // namespace platform
