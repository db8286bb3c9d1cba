/*
 * Plants links through std::filesystem and FIFOs through mkfifo, with failures thrown as
 * exceptions derived from std::system_error, itself a std::runtime_error.
 */
#include "support/planted_links.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

bool systemMakesLinks() { return true; }

void plantFolderLink(const std::string& target, const std::string& link) {
    std::filesystem::create_directory_symlink(target, link);
}

void plantFileLink(const std::string& target, const std::string& link) {
    std::filesystem::create_symlink(target, link);
}

bool systemMakesHardLinks() { return true; }

void plantHardLink(const std::string& target, const std::string& link) {
    std::filesystem::create_hard_link(target, link);
}

bool systemHasFifos() { return true; }

void plantFifo(const std::string& path) {
    // Fails if the path already exists; the mode gives access to the owner alone.
    if (::mkfifo(path.c_str(), 0600) != 0) {
        throw std::system_error(errno, std::generic_category(), "mkfifo " + path);
    }
}
