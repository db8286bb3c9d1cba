/*
 * Makes randomly named folders for tests, removes them with their contents, and reads and writes
 * whole files. A TempFolder owns its folder from constructor to destructor, and only a folder that
 * the constructor itself created is taken. Cleanup ignores errors, since a destructor must not
 * throw. Files are opened in binary mode, so line ends stay as given on each system.
 */
#include "support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

// On POSIX this changes nothing, as '/' is the preferred separator already.
std::string nativePath(const std::string& path) { return fs::path(path).make_preferred().string(); }

std::string joinPath(const std::string& folder, const std::string& relative) {
    return nativePath(folder + "/" + relative);
}

TempFolder::TempFolder() {
    // A random name, taken only when no other folder has it: create_directory reports
    // a folder that was there already.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "installer-test-";
        // `sizeof letters` is 37 with the closing zero, so the remainder runs from 0 to 35 and
        // picks one of the 36 characters.
        for (int i = 0; i < 10; ++i) name.push_back(letters[random() % (sizeof letters - 1)]);
        const fs::path candidate = base / name;
        std::error_code error;
        // The result is false for a taken name and for an error alike; both lead to a new name,
        // until 100 failures end in the throw below.
        if (fs::create_directory(candidate, error)) {
            fs::permissions(candidate, fs::perms::owner_all, error);
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; give them back write permission first.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // The iterator enters a folder only at the next increment, so a folder gets its access
        // back just before it is opened.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

void writeTextFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // A failed open also leaves the stream in a failed state, so this one check covers it too.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readTextFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool pathExists(const std::string& path) {
    std::error_code ignored;
    // The link itself is examined, so a symbolic link whose target is gone still exists.
    return fs::exists(fs::symlink_status(path, ignored));
}
