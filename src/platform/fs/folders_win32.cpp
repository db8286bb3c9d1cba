#include "platform/fs/file_handles_win32.h"
#include "platform/fs/folders.h"
#include "platform/fs/path_rules.h"

namespace platform {

namespace {

// A trailing separator names the same folder, but the system refuses a file named with
// one as a bad name: without it, a file in the folder's place is reported as what it is.
// A drive's root ("C:\\") keeps its separator.
std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 3 && isPathSeparator(path.back())) path.pop_back();
    return path;
}

}  // namespace

MaybeFailure makeFolder(const std::string& path, unsigned) {
    if (!::CreateDirectoryW(apiPath(path).c_str(), nullptr)) return systemFailure("mkdir", path, ::GetLastError());
    return std::nullopt;
}

Expected<FolderListing> FolderListing::open(const std::string& path) {
    Handle folder(::CreateFileW(apiPath(withoutTrailingSeparators(path)).c_str(), FILE_LIST_DIRECTORY, shareAll,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return systemFailure("open", path, ::GetLastError());
    Expected<DWORD> attributes = attributesOfHandle(folder.get(), path);
    if (!attributes) return attributes.failure();
    if (!isFolder(*attributes)) return systemFailure("open", path, ERROR_DIRECTORY);
    return FolderListing(folder.release(), path);
}

FolderListing::FolderListing(FolderListing&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

FolderListing::~FolderListing() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
}

Expected<std::vector<std::string>> FolderListing::names() { return namesIn(handle_, path_); }

}  // namespace platform
