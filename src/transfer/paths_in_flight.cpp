#include "transfer/paths_in_flight.h"

#include <algorithm>

#include "platform/path_rules.h"

namespace {

char foldedAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameFolded(std::string_view first, std::string_view second) {
    return std::equal(first.begin(), first.end(), second.begin(), second.end(),
                      [](char a, char b) { return foldedAscii(a) == foldedAscii(b); });
}

// Whether `folder` is `path` itself or one of the folders on the way to it.
bool isOnTheWay(std::string_view folder, std::string_view path) {
    if (path.size() < folder.size() || !sameFolded(folder, path.substr(0, folder.size()))) return false;
    return path.size() == folder.size() || platform::isPathSeparator(path[folder.size()]);
}

}  // namespace

bool pathsAreTied(std::string_view first, std::string_view second) {
    return isOnTheWay(first, second) || isOnTheWay(second, first);
}

void PathsInFlight::claim(std::string_view relative) {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] {
        return std::none_of(paths_.begin(), paths_.end(),
                            [&](const std::string& inFlight) { return pathsAreTied(inFlight, relative); });
    });
    paths_.emplace_back(relative);
}

void PathsInFlight::release(std::string_view relative) {
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find(paths_.begin(), paths_.end(), relative);
        if (found != paths_.end()) paths_.erase(found);
    }
    released_.notify_all();
}
