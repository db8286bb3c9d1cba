/*
 * Works relative to one held descriptor: openTrusted opens the first folder by path, openChild
 * goes down from it, and the other methods hand the descriptor to calls that resolve a bare name
 * in it. A folder renamed or replaced meanwhile therefore does not divert them. The full paths
 * from pathOf serve the failures and the path that a returned object carries.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/fs/file_handles_posix.h"
#include "platform/fs/folder_held.h"

namespace platform {

namespace {

int descriptorOf(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

Expected<HeldFolder> HeldFolder::openTrusted(const std::string& path) {
    Descriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return systemFailure("open", path, errno);
    // Released, since the descriptor must outlive `folder`; from here the HeldFolder's destructor
    // closes it.
    return HeldFolder(folder.release(), path);
}

ChildFolder HeldFolder::openChild(std::string_view name) const {
    const std::string childPath = pathOf(name);
    ChildFolder child;
    Expected<Descriptor> opened = openFolderNoFollow(descriptorOf(handle_), std::string(name), childPath);
    if (opened) {
        child.kind = ChildFolder::Kind::folder;
        child.folder = HeldFolder(opened->release(), childPath);
        return child;
    }
    // ELOOP and ENOTDIR are what an open that follows no link gives for a link or for something
    // that is no folder; EACCES, for one, stays a plain failure.
    const std::uint32_t error = opened.failure().systemCode;
    child.kind = opened.failure().isNotFound()        ? ChildFolder::Kind::missing
                 : error == ELOOP || error == ENOTDIR ? ChildFolder::Kind::notFolder
                                                      : ChildFolder::Kind::failed;
    child.failure = opened.failure();
    return child;
}

MaybeFailure HeldFolder::makeChild(std::string_view name, unsigned permissions) const {
    if (::mkdirat(descriptorOf(handle_), std::string(name).c_str(), permissions) != 0) {
        return systemFailure("mkdir", pathOf(name), errno);
    }
    return std::nullopt;
}

MaybeFailure HeldFolder::renameChild(std::string_view from, std::string_view to) const {
    const int folder = descriptorOf(handle_);
    // RENAME_NOREPLACE makes the test for an existing `to` and the rename one step; a test made
    // beforehand would leave a gap in which `to` could appear and be overwritten.
    if (::renameat2(folder, std::string(from).c_str(), folder, std::string(to).c_str(), RENAME_NOREPLACE) != 0) {
        return systemFailure("rename " + pathOf(from), pathOf(to), errno);
    }
    return std::nullopt;
}

MaybeFailure HeldFolder::checkOwnedByInstaller() const {
    struct stat info {};
    if (::fstat(descriptorOf(handle_), &info) != 0) return systemFailure("stat", path_, errno);
    // Asked of the descriptor, so the answer is about the folder in use, not about what now has
    // its name. A failed name lookup only makes the message say "unknown".
    if (info.st_uid != ::geteuid()) {
        Expected<FileOwner> owner = ownerOf(descriptorOf(handle_), path_);
        return Failure(path_ + " belongs to another account (" + (owner ? owner->name : "unknown") + ")");
    }
    // Mode 0755 leaves nothing of these bits and passes; 0775 leaves 020, the group's write bit,
    // and fails.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Failure(path_ + " may be written by other accounts");
    return std::nullopt;
}

Expected<File> HeldFolder::openFile(std::string_view name, OpenMode mode, FileSharing, unsigned permissions) const {
    const std::string filePath = pathOf(name);
    Expected<Descriptor> opened =
        openRegularAt(descriptorOf(handle_), std::string(name), filePath, mode, permissions, false);
    if (!opened) return opened.failure();
    return File(opened->release(), filePath);
}

MaybeFailure HeldFolder::removeFile(std::string_view name) const {
    // Flags of 0 leave folders alone: unlinkat removes one only with AT_REMOVEDIR.
    if (::unlinkat(descriptorOf(handle_), std::string(name).c_str(), 0) != 0 && errno != ENOENT) {
        return systemFailure("remove", pathOf(name), errno);
    }
    return std::nullopt;
}

MaybeFailure HeldFolder::renameOpenFile(File& file, std::string_view from, std::string_view to) const {
    const int folder = descriptorOf(handle_);
    const std::string fromName(from);
    const std::string fromPath = pathOf(from);
    const std::string toPath = pathOf(to);
    struct stat open {};
    struct stat named {};
    // Device and inode are compared together, since an inode number is unique only within its file
    // system.
    if (::fstat(descriptorOf(file.handle_), &open) != 0) return systemFailure("rename", fromPath, errno);
    if (::fstatat(folder, fromName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        return systemFailure("rename", fromPath, errno);
    }
    // Another file put in its place is never given the archive's name.
    if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
        return refusal("rename", fromPath, "no longer the file that was written");
    }
    if (::renameat(folder, fromName.c_str(), folder, std::string(to).c_str()) != 0) {
        return systemFailure("rename " + fromPath, toPath, errno);
    }
    // Set only after the rename worked, so that a failed one leaves the file with its old path.
    file.path_ = toPath;
    return std::nullopt;
}

HeldFolder::~HeldFolder() {
    // 0 is a valid descriptor; -1 marks a folder that was moved from.
    if (handle_ >= 0) ::close(descriptorOf(handle_));
}

}  // namespace platform
