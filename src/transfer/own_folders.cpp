/*
 * Judges a relative path by its first component alone, matched against the two reserved names.
 */
#include "transfer/own_folders.h"

#include <string>

#include "platform/fs/path_rules.h"

bool liesInOwnFolder(std::string_view relative) {
    const std::size_t end = relative.find(platform::pathSeparator);
    if (end == std::string_view::npos) return false;  // the folder itself, or a name beside it
    const std::string_view first = relative.substr(0, end);
    // The whole component is compared, so a folder named "TEMPX" does not match "TEMP".
    const std::string key = platform::pathComparisonKey(first);
    return key == platform::pathComparisonKey(tempFolderName) || key == platform::pathComparisonKey(logFolderName);
}
