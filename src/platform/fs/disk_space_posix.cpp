#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <vector>

#include "platform/fs/disk_space.h"
#include "platform/fs/folder_measure.h"
#include "platform/fs/file_handles_posix.h"
#include "platform/fs/path_rules.h"

namespace platform {

namespace {

// What deleting the entry frees: its blocks and its inode, unless another hard link keeps
// them.
void addFreed(const struct stat& info, FolderSize& size) {
    if (!S_ISDIR(info.st_mode) && info.st_nlink > 1) return;
    size.bytes += static_cast<std::uint64_t>(info.st_blocks) * 512;
    ++size.entries;
}

}  // namespace

MaybeFailure measureFolder(const std::string& path, std::vector<std::string>& pending, FolderSize& size) {
    Descriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) return systemFailure("open", path, errno);
    DIR* listing = ::fdopendir(folder.get());
    if (listing == nullptr) return systemFailure("open", path, errno);
    const int descriptor = folder.release();  // closedir closes it from here on
    MaybeFailure failure;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            if (errno != 0) failure = systemFailure("readdirent", path, errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(descriptor, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // removed meanwhile: it takes nothing
            if (!failure) failure = systemFailure("stat", path + pathSeparator + std::string(name), errno);
            continue;
        }
        addFreed(info, size);
        if (S_ISDIR(info.st_mode)) pending.push_back(path + pathSeparator + std::string(name));
    }
    ::closedir(listing);
    return failure;
}

Expected<VolumeRoom> volumeRoom(const std::string& folder) {
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) != 0) return systemFailure("statvfs", folder, errno);
    VolumeRoom room;
    room.freeBytes = static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    room.blockSize = volume.f_frsize > 0 ? volume.f_frsize : 1;
    // A file system without a fixed number of inodes reports none at all.
    if (volume.f_files > 0) room.freeEntries = volume.f_favail;
    return room;
}

FolderSize folderBytes(const std::string& folder) {
    FolderSize size;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        // A file on the way (ENOTDIR) means there is no such folder either.
        if (errno != ENOENT && errno != ENOTDIR) size.failure = systemFailure("stat", folder, errno);
        return size;
    }
    addFreed(info, size);
    if (!S_ISDIR(info.st_mode)) return size;
    measureBelow(folder, size);
    return size;
}

}  // namespace platform
