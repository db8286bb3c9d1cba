/*
 * Path rules for a system where a leading '/' alone makes a path absolute and names compare byte
 * for byte.
 */
#include "platform/fs/path_rules.h"

namespace platform {

bool isAbsolutePath(std::string_view path) { return path.starts_with('/'); }

// Further separators don't count: "//a" gives 1.
std::size_t pathRootLength(std::string_view path) { return path.starts_with('/') ? 1 : 0; }

bool isAllowedPathElement(std::string_view) { return true; }

bool fitsPlainPathLimit(std::string_view) { return true; }

std::string pathComparisonKey(std::string_view path) { return std::string(path); }

}  // namespace platform
