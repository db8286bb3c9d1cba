#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace platform {

namespace {

Failure systemFailure(std::string_view operation, const std::string& path, int error) {
    return Failure(std::string(operation) + " " + path + ": " + std::strerror(error));
}

int openFlags(OpenMode mode) {
    switch (mode) {
        case OpenMode::readOnly: return O_RDONLY;
        case OpenMode::appendReadWrite: return O_RDWR | O_CREAT | O_APPEND;
        case OpenMode::createTruncateReadWrite: return O_RDWR | O_CREAT | O_TRUNC;
        case OpenMode::createTruncateWriteOnly: return O_WRONLY | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

timespec toTimespec(std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    if (nanoseconds.count() < 0) {
        seconds -= std::chrono::seconds(1);
        nanoseconds += std::chrono::seconds(1);
    }
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

}  // namespace

PathQuery queryPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        PathQuery query;
        query.kind = error == ENOENT ? PathQuery::Kind::notFound : PathQuery::Kind::failed;
        query.failure = systemFailure("stat", path, error);
        return query;
    }
    PathQuery query;
    query.kind = PathQuery::Kind::exists;
    query.status.isFolder = S_ISDIR(info.st_mode);
    query.status.permissions = info.st_mode & 0777;
    return query;
}

Expected<File> File::open(const std::string& path, OpenMode mode, unsigned permissions) {
    const int descriptor = ::open(path.c_str(), openFlags(mode) | O_CLOEXEC, permissions);
    if (descriptor < 0) return systemFailure("open", path, errno);
    return File(descriptor, path);
}

File::File(File&& other) noexcept : descriptor_(other.descriptor_), path_(std::move(other.path_)) {
    other.descriptor_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = other.descriptor_;
        path_ = std::move(other.path_);
        other.descriptor_ = -1;
    }
    return *this;
}

File::~File() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

MaybeFailure File::writeAll(std::string_view data) {
    if (descriptor_ < 0) return systemFailure("write", path_, EINVAL);
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor_, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return systemFailure("write", path_, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

Expected<std::size_t> File::read(std::span<char> buffer) {
    if (descriptor_ < 0) return systemFailure("read", path_, EINVAL);
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return systemFailure("read", path_, errno);
    }
}

Expected<std::size_t> File::readAt(std::span<char> buffer, std::uint64_t offset) {
    if (descriptor_ < 0) return systemFailure("read", path_, EINVAL);
    for (;;) {
        const ssize_t got = ::pread(descriptor_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return systemFailure("read", path_, errno);
    }
}

Expected<std::uint64_t> File::size() const {
    struct stat info {};
    if (descriptor_ < 0) return systemFailure("stat", path_, EINVAL);
    if (::fstat(descriptor_, &info) != 0) return systemFailure("stat", path_, errno);
    return static_cast<std::uint64_t>(info.st_size);
}

MaybeFailure File::close() {
    if (descriptor_ < 0) return systemFailure("close", path_, EINVAL);
    const int result = ::close(descriptor_);
    descriptor_ = -1;
    if (result != 0 && errno != EINTR) return systemFailure("close", path_, errno);
    return std::nullopt;
}

MaybeFailure makeFolder(const std::string& path, unsigned permissions) {
    if (::mkdir(path.c_str(), permissions) != 0) return systemFailure("mkdir", path, errno);
    return std::nullopt;
}

MaybeFailure makeFolders(const std::string& path, unsigned permissions) {
    const PathQuery query = queryPath(path);
    if (query.kind == PathQuery::Kind::exists) {
        if (query.status.isFolder) return std::nullopt;
        return systemFailure("mkdir", path, ENOTDIR);
    }
    std::string::size_type end = path.size();
    while (end > 1 && path[end - 1] == pathSeparator) --end;
    const std::string::size_type slash = path.rfind(pathSeparator, end - 1);
    if (slash != std::string::npos && slash > 0) {
        if (MaybeFailure failure = makeFolders(path.substr(0, slash), permissions)) return failure;
    }
    if (::mkdir(path.c_str(), permissions) != 0) {
        const int error = errno;
        // Another task may have made it meanwhile.
        const PathQuery again = queryPath(path);
        if (again.kind == PathQuery::Kind::exists && again.status.isFolder) return std::nullopt;
        return systemFailure("mkdir", path, error);
    }
    return std::nullopt;
}

MaybeFailure renameReplacing(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return Failure("rename " + from + " " + to + ": " + std::strerror(errno));
    }
    return std::nullopt;
}

MaybeFailure setPermissions(const std::string& path, unsigned permissions) {
    if (::chmod(path.c_str(), permissions) != 0) return systemFailure("chmod", path, errno);
    return std::nullopt;
}

MaybeFailure setTimes(const std::string& path, std::chrono::system_clock::time_point accessed,
                      std::chrono::system_clock::time_point modified) {
    const timespec times[2] = {toTimespec(accessed), toTimespec(modified)};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return systemFailure("chtimes", path, errno);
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

MaybeFailure removeAll(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return systemFailure("unlinkat", path, errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return systemFailure("unlinkat", path, errno);
        return std::nullopt;
    }
    MaybeFailure firstFailure;
    {
        Expected<FolderListing> listing = FolderListing::open(path);
        if (!listing) return listing.failure();
        Expected<std::vector<std::string>> names = listing->names();
        if (!names) return names.failure();
        for (const std::string& name : *names) {
            MaybeFailure failure = removeAll(path + pathSeparator + name);
            if (failure && !firstFailure) firstFailure = std::move(failure);
        }
    }
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
        if (firstFailure) return firstFailure;
        return systemFailure("unlinkat", path, errno);
    }
    return std::nullopt;
}

}  // namespace platform
