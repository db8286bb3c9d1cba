#include "transfer/paths_in_flight.h"

#include <algorithm>

#include "platform/fs/path_rules.h"

namespace {

// Whether `folder` is `path` itself or one of the folders on the way to it; both are
// comparison keys, in which separators stand where they stood in the paths.
bool isOnTheWay(std::string_view folder, std::string_view path) {
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || platform::isPathSeparator(path[folder.size()]);
}

bool keysAreTied(std::string_view first, std::string_view second) {
    return isOnTheWay(first, second) || isOnTheWay(second, first);
}

}  // namespace

bool pathsAreTied(std::string_view first, std::string_view second) {
    return keysAreTied(platform::pathComparisonKey(first), platform::pathComparisonKey(second));
}

void PathsInFlight::claim(std::string_view relative) {
    std::string key = platform::pathComparisonKey(relative);
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] {
        return std::none_of(keys_.begin(), keys_.end(),
                            [&](const std::string& inFlight) { return keysAreTied(inFlight, key); });
    });
    keys_.push_back(std::move(key));
}

void PathsInFlight::release(std::string_view relative) {
    const std::string key = platform::pathComparisonKey(relative);
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find(keys_.begin(), keys_.end(), key);
        if (found != keys_.end()) keys_.erase(found);
    }
    released_.notify_all();
}
