#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <vector>

#include "platform/fs/disk_space.h"
#include "platform/fs/file_handles_posix.h"
#include "platform/fs/folder_measure.h"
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
    Expected<std::vector<std::string>> names = namesIn(folder, path);
    if (!names) return names.failure();
    MaybeFailure failure;
    for (const std::string& name : *names) {
        struct stat info {};
        if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // removed meanwhile: it takes nothing
            if (!failure) failure = systemFailure("stat", path + pathSeparator + name, errno);
            continue;
        }
        addFreed(info, size);
        if (S_ISDIR(info.st_mode)) pending.push_back(path + pathSeparator + name);
    }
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
