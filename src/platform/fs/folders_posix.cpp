/*
 * Creates single folders and lists their entries through POSIX directory streams. Both ways to
 * open a listing, by path or from a folder already held open, pass a fresh descriptor through
 * streamOf, which turns it into a stream. The FolderListing then owns that stream, and names()
 * reads it to the end.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fs/file_handles_posix.h"
#include "platform/fs/folders.h"

namespace platform {

namespace {

// Hands the open `folder` to a directory stream, which closes it from then on. `folder`
// may have failed to open: errno says why.
Expected<DIR*> streamOf(Descriptor folder, const std::string& path) {
    if (folder.get() < 0) return systemFailure("open", path, errno);
    DIR* stream = ::fdopendir(folder.get());
    if (stream == nullptr) return systemFailure("open", path, errno);
    // Let go only after fdopendir succeeded: the stream now closes the descriptor, while on the
    // failure paths above `folder` still does.
    folder.release();
    return stream;
}

}  // namespace

MaybeFailure makeFolder(const std::string& path, unsigned permissions) {
    // An existing folder fails here too, with EEXIST; makeFolders sorts that case out by querying
    // the path again.
    if (::mkdir(path.c_str(), permissions) != 0) return systemFailure("mkdir", path, errno);
    return std::nullopt;
}

Expected<FolderListing> FolderListing::open(const std::string& path) {
    Expected<DIR*> stream = streamOf(Descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path);
    if (!stream) return stream.failure();
    return FolderListing(*stream, path);
}

Expected<FolderListing> listingOf(const Descriptor& folder, const std::string& path) {
    // Opening "." gives a descriptor with its own read position, so the listing starts at the
    // first entry and closing it leaves `folder` open.
    Expected<DIR*> stream = streamOf(Descriptor(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path);
    if (!stream) return stream.failure();
    return FolderListing(*stream, path);
}

Expected<std::vector<std::string>> namesIn(const Descriptor& folder, const std::string& path) {
    Expected<FolderListing> listing = listingOf(folder, path);
    if (!listing) return listing.failure();
    return listing->names();
}

FolderListing::FolderListing(FolderListing&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    // Without this both destructors would close the same stream.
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
        // readdir returns null both at the end and on an error; only an errno cleared before the
        // call tells them apart.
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
