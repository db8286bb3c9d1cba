#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <utility>

#include "platform/fs/file_handles_posix.h"
#include "platform/fs/files.h"

namespace platform {

namespace {

// O_NONBLOCK keeps a FIFO planted at the path from blocking the open; only regular
// files pass the check after it. Writing never goes through a link at the path itself,
// and the truncating modes truncate only after the checks (File::open).
int openFlags(OpenMode mode) {
    constexpr int common = O_CLOEXEC | O_NONBLOCK;
    constexpr int writing = common | O_NOFOLLOW;
    switch (mode) {
        case OpenMode::readOnly:
            return O_RDONLY | common;
        case OpenMode::appendReadWrite:
            return O_RDWR | O_CREAT | O_APPEND | writing;
        case OpenMode::createTruncateReadWrite:
            return O_RDWR | O_CREAT | writing;
        case OpenMode::createTruncateWriteOnly:
            return O_WRONLY | O_CREAT | writing;
    }
    return O_RDONLY | common;
}

bool truncates(OpenMode mode) {
    return mode == OpenMode::createTruncateReadWrite || mode == OpenMode::createTruncateWriteOnly;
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

Expected<PathStatus> queryPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return systemFailure("stat", path, errno);
    PathStatus status;
    status.isFolder = S_ISDIR(info.st_mode);
    status.permissions = info.st_mode & 0777;
    return status;
}

Expected<Descriptor> openRegularAt(int at, const std::string& name, const std::string& path, OpenMode mode,
                                   unsigned permissions, bool followLink) {
    const int flags = openFlags(mode) | (followLink ? 0 : O_NOFOLLOW);
    Descriptor descriptor(::openat(at, name.c_str(), flags, permissions));
    if (descriptor.get() < 0) {
        const int error = errno;
        struct stat info {};
        if (error == ELOOP && ::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            return notOpenable("open", path, info.st_mode);
        }
        return systemFailure("open", path, error);
    }
    if (mode == OpenMode::readOnly) {
        struct stat info {};
        if (::fstat(descriptor.get(), &info) != 0) return systemFailure("open", path, errno);
        if (!S_ISREG(info.st_mode)) return notOpenable("open", path, info.st_mode);
        return descriptor;
    }
    MaybeFailure refused = truncates(mode) ? emptySoleRegularFile(descriptor.get(), path)
                                           : refuseUnlessSoleRegularFile(descriptor.get(), path);
    if (refused) return *refused;
    return descriptor;
}

Expected<File> File::open(const std::string& path, OpenMode mode, unsigned permissions) {
    Expected<Descriptor> descriptor =
        openRegularAt(AT_FDCWD, path, path, mode, permissions, mode == OpenMode::readOnly);
    if (!descriptor) return descriptor.failure();
    return File(descriptor->release(), path);
}

Expected<File> File::openForReadingHeld(const std::string& path) {
    Expected<Descriptor> descriptor = openRegularAt(AT_FDCWD, path, path, OpenMode::readOnly, 0, false);
    if (!descriptor) return descriptor.failure();
    return File(descriptor->release(), path);
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (isOpen()) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

File::~File() {
    if (isOpen()) ::close(static_cast<int>(handle_));
}

MaybeFailure File::writeAll(std::string_view data) {
    if (!isOpen()) return systemFailure("write", path_, EINVAL);
    while (!data.empty()) {
        const ssize_t written = ::write(static_cast<int>(handle_), data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return systemFailure("write", path_, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

MaybeFailure File::appendWhole(std::string_view data) {
    struct stat before {};
    if (!isOpen()) return systemFailure("write", path_, EINVAL);
    if (::fstat(static_cast<int>(handle_), &before) != 0) return systemFailure("write", path_, errno);
    MaybeFailure failure = writeAll(data);
    // Whatever the cut-back meets, the failure of the write is the one to report.
    if (failure) (void)::ftruncate(static_cast<int>(handle_), before.st_size);
    return failure;
}

Expected<std::size_t> File::read(std::span<char> buffer) {
    if (!isOpen()) return systemFailure("read", path_, EINVAL);
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return systemFailure("read", path_, errno);
    }
}

Expected<std::size_t> File::readAt(std::span<char> buffer, std::uint64_t offset) {
    if (!isOpen()) return systemFailure("read", path_, EINVAL);
    for (;;) {
        const ssize_t got =
            ::pread(static_cast<int>(handle_), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return systemFailure("read", path_, errno);
    }
}

Expected<std::uint64_t> File::size() const {
    struct stat info {};
    if (!isOpen()) return systemFailure("stat", path_, EINVAL);
    if (::fstat(static_cast<int>(handle_), &info) != 0) return systemFailure("stat", path_, errno);
    return static_cast<std::uint64_t>(info.st_size);
}

MaybeFailure File::setPermissions(unsigned permissions) {
    if (!isOpen()) return systemFailure("chmod", path_, EINVAL);
    if (::fchmod(static_cast<int>(handle_), permissions) != 0) return systemFailure("chmod", path_, errno);
    return std::nullopt;
}

MaybeFailure File::setTimes(std::chrono::system_clock::time_point accessed,
                            std::chrono::system_clock::time_point modified) {
    if (!isOpen()) return systemFailure("chtimes", path_, EINVAL);
    const timespec times[2] = {toTimespec(accessed), toTimespec(modified)};
    if (::futimens(static_cast<int>(handle_), times) != 0) return systemFailure("chtimes", path_, errno);
    return std::nullopt;
}

MaybeFailure File::flush() {
    if (!isOpen()) return systemFailure("fsync", path_, EINVAL);
    if (::fsync(static_cast<int>(handle_)) != 0) return systemFailure("fsync", path_, errno);
    return std::nullopt;
}

MaybeFailure File::close() {
    if (!isOpen()) return systemFailure("close", path_, EINVAL);
    const int result = ::close(static_cast<int>(std::exchange(handle_, -1)));
    if (result != 0 && errno != EINTR) return systemFailure("close", path_, errno);
    return std::nullopt;
}

unsigned fileCreationMask() {
    // Read once from the process status: setting the mask to read it would race with
    // files that other threads create meanwhile.
    static const unsigned mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            unsigned value = 0;
            if (std::sscanf(line.c_str(), "Umask: %o", &value) == 1) return value & 0777;
        }
        const mode_t previous = ::umask(022);
        ::umask(previous);
        return static_cast<unsigned>(previous) & 0777;
    }();
    return mask;
}

NameKind nameKind(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? NameKind::none : NameKind::other;
    if (S_ISLNK(info.st_mode)) return NameKind::linkOrHardLink;
    if (!S_ISREG(info.st_mode)) return NameKind::other;
    return info.st_nlink > 1 ? NameKind::linkOrHardLink : NameKind::soleFile;
}

}  // namespace platform
