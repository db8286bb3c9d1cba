#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fs/file_handles_posix.h"
#include "platform/fs/files.h"

namespace platform {

namespace {

// The account's name from the user database, or its number where it has no entry.
std::string accountName(uid_t uid) {
    std::vector<char> buffer(16 * 1024);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return "uid " + std::to_string(uid);
}

}  // namespace

Expected<FileOwner> ownerOf(int descriptor, const std::string& path) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return systemFailure("stat", path, errno);
    // The superuser is the one administrator POSIX knows.
    return FileOwner{info.st_uid == ::geteuid() || info.st_uid == 0, accountName(info.st_uid)};
}

Expected<FileOwner> File::owner() const {
    if (!isOpen()) return systemFailure("stat", path_, EINVAL);
    return ownerOf(static_cast<int>(handle_), path_);
}

}  // namespace platform
