/*
 * Turns a missing result of linuxPath() into an exception that names the path.
 */
#include "support/host_path.h"

#include <stdexcept>

std::string hostPath(const std::string& path) {
    std::optional<std::string> result = linuxPath(path);
    if (!result) throw std::runtime_error("no Linux path for " + path + " (Linux paths exist only under Wine)");
    return *result;
}
