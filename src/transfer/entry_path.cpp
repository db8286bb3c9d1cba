#include "transfer/entry_path.h"

#include <vector>

#include "platform/fs/path_rules.h"

namespace {

constexpr char separator = platform::pathSeparator;

bool isSeparator(char c) { return platform::isPathSeparator(c); }

// Every element below the target must be a name this system keeps as it is. Length is
// left to the file system: every file call takes long paths, and what it refuses is
// reported in its own words.
bool isAllowedBelowFolder(std::string_view path, std::size_t prefixSize) {
    std::size_t start = prefixSize;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        if (!platform::isAllowedPathElement(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string cleanPath(std::string_view path) {
    // The root ("/", "C:\", "\\server\share", "\\?\C:") stays whole, with the platform's
    // separators; no ".." climbs above it.
    const std::size_t rootLength = platform::pathRootLength(path);
    std::string cleaned(path.substr(0, rootLength));
    for (char& c : cleaned) {
        if (isSeparator(c)) c = separator;
    }
    const bool rooted = rootLength > 0;
    std::vector<std::string_view> elements;
    std::size_t start = rootLength;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        const std::string_view element = path.substr(start, end - start);
        start = end + 1;
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            if (!elements.empty() && elements.back() != "..") {
                elements.pop_back();
            } else if (!rooted) {
                elements.push_back(element);
            }
            continue;
        }
        elements.push_back(element);
    }
    for (const std::string_view element : elements) {
        if (!cleaned.empty() && cleaned.back() != separator) cleaned += separator;
        cleaned += element;
    }
    return cleaned.empty() ? "." : cleaned;
}

std::string joinEntryPath(std::string_view target, std::string_view entryName) {
    std::string joined(target);
    joined += separator;
    joined += entryName;
    return cleanPath(joined);
}

bool isInsideFolder(std::string_view path, std::string_view target) {
    // The file system reads a path only up to a NUL: "x/..\0" would name the folder
    // above the one the cleaning saw, so such a path is never inside.
    if (path.find('\0') != std::string_view::npos) return false;
    if (!platform::isAbsolutePath(target)) return false;
    const std::string prefix = cleanPath(target) + separator;
    return path.starts_with(prefix) && isAllowedBelowFolder(path, prefix.size());
}

std::string pathBelowFolder(std::string_view path, std::string_view target) {
    if (!isInsideFolder(path, target)) return {};
    return std::string(path.substr(cleanPath(target).size() + 1));
}
