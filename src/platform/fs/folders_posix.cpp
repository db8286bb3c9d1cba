#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fs/file_handles_posix.h"
#include "platform/fs/folders.h"

namespace platform {

MaybeFailure makeFolder(const std::string& path, unsigned permissions) {
    if (::mkdir(path.c_str(), permissions) != 0) return systemFailure("mkdir", path, errno);
    return std::nullopt;
}

Expected<FolderListing> FolderListing::open(const std::string& path) {
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return systemFailure("open", path, errno);
    return FolderListing(folder, path);
}

FolderListing::FolderListing(FolderListing&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = nullptr;
}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::closedir(static_cast<DIR*>(handle_));
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = nullptr;
    }
    return *this;
}

FolderListing::~FolderListing() {
    if (handle_ != nullptr) ::closedir(static_cast<DIR*>(handle_));
}

Expected<std::vector<std::string>> FolderListing::names() {
    std::vector<std::string> names;
    DIR* folder = static_cast<DIR*>(handle_);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            if (errno != 0) return systemFailure("readdirent", path_, errno);
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

}  // namespace platform
