/*
 * Paths need no translation here, so this one never returns nothing.
 */
#include "support/host_path.h"

std::optional<std::string> linuxPath(const std::string& path) { return path; }
