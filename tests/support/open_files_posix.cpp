/*
 * Counts the entries of /proc/self/fd, including the descriptor that reading this folder itself
 * uses.
 */
#include "support/open_files.h"

#include <filesystem>
#include <iterator>
#include <system_error>

std::optional<long> openFileCount() {
    std::error_code error;
    std::filesystem::directory_iterator descriptors("/proc/self/fd", error);
    if (error) return std::nullopt;
    return static_cast<long>(std::distance(descriptors, std::filesystem::directory_iterator()));
}
