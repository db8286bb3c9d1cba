// windows.h before the security headers, which need its definitions.
#include <windows.h>

#include <sddl.h>

#include <cstring>
#include <vector>

#include "platform/fs/brief_retry.h"
#include "platform/fs/file_handles_win32.h"
#include "platform/fs/folder_held.h"

namespace platform {

namespace {

// The class keeps its handle as an integer, so that its header needs no windows.h.
HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A held folder that was emptied and made a junction since would take a file opened by
// its full path elsewhere: it is looked at before each such open.
MaybeFailure refuseIfNowALink(HANDLE folder, const std::string& path) {
    // Read through the handle, so they describe the held folder itself, whatever its path leads to
    // now.
    Expected<DWORD> attributes = attributesOfHandle(folder, path);
    if (!attributes) return attributes.failure();
    if (isReparsePoint(*attributes)) return refusal("open", path, "a link, not followed");
    return std::nullopt;
}

}  // namespace

Expected<HeldFolder> HeldFolder::openTrusted(const std::string& path) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    // FILE_FLAG_OPEN_REPARSE_POINT is left out here, which is what lets a link to the map folder
    // be followed.
    Handle folder(::CreateFileW(apiPath(path).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return systemFailure("open", path, ::GetLastError());
    return HeldFolder(reinterpret_cast<std::intptr_t>(folder.release()), path);
}

// Opens first and judges afterwards: the open takes a link as itself, and the attributes then come
// from the handle already held, so nothing can be swapped in between the look and the use.
// READ_CONTROL is asked for because checkOwnedByInstaller reads the owner through this handle.
ChildFolder HeldFolder::openChild(std::string_view name) const {
    const std::string childPath = pathOf(name);
    ChildFolder child;
    // Without delete sharing: while held, it can be neither renamed nor removed.
    Handle folder(::CreateFileW(apiPath(childPath).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, sharePinned, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder) {
        // Kept at once, since later calls may overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        child.kind = isNotFound(error) ? ChildFolder::Kind::missing : ChildFolder::Kind::failed;
        child.failure = systemFailure("open", childPath, error);
        return child;
    }
    Expected<DWORD> attributes = attributesOfHandle(folder.get(), childPath);
    if (!attributes) {
        // The kind stays at its default, failed: what was opened is unknown.
        child.failure = attributes.failure();
        return child;
    }
    if (isReparsePoint(*attributes) || !isFolder(*attributes)) {
        child.kind = ChildFolder::Kind::notFolder;
        // Opening a plain file succeeds here and leaves no error to report, so ERROR_DIRECTORY is
        // supplied for it.
        child.failure = isReparsePoint(*attributes) ? refusal("open", childPath, "a link, not followed")
                                                    : systemFailure("open", childPath, ERROR_DIRECTORY);
        return child;
    }
    child.kind = ChildFolder::Kind::folder;
    child.folder = HeldFolder(reinterpret_cast<std::intptr_t>(folder.release()), childPath);
    return child;
}

MaybeFailure HeldFolder::makeChild(std::string_view name, unsigned permissions) const {
    const std::string childPath = pathOf(name);
    SECURITY_ATTRIBUTES ownerOnly{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // 0700 & 077 is 0, so the folder gets its own access list; 0755 & 077 is 055, and it takes
    // what the parent passes on.
    if ((permissions & 077) == 0) {
        Expected<std::wstring> access = ownerOnlyAccess();
        if (!access) return access.failure();
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(access->c_str(), SDDL_REVISION_1, &descriptor,
                                                                    nullptr)) {
            return systemFailure("mkdir", childPath, ::GetLastError());
        }
        ownerOnly.lpSecurityDescriptor = descriptor;
    }
    // The access list goes in with the creation, so the folder never exists with the parent's
    // wider access.
    const BOOL made = ::CreateDirectoryW(apiPath(childPath).c_str(), descriptor != nullptr ? &ownerOnly : nullptr);
    // Read before LocalFree, which may change the last error. It means something only when `made`
    // is false.
    const DWORD error = ::GetLastError();
    if (descriptor != nullptr) ::LocalFree(descriptor);
    if (!made) return systemFailure("mkdir", childPath, error);
    return std::nullopt;
}

MaybeFailure HeldFolder::renameChild(std::string_view from, std::string_view to) const {
    // Flags of 0 leave out MOVEFILE_REPLACE_EXISTING, so an existing `to` makes the move fail.
    if (!::MoveFileExW(apiPath(pathOf(from)).c_str(), apiPath(pathOf(to)).c_str(), 0)) {
        return systemFailure("rename " + pathOf(from), pathOf(to), ::GetLastError());
    }
    return std::nullopt;
}

MaybeFailure HeldFolder::checkOwnedByInstaller() const {
    if (MaybeFailure link = refuseIfNowALink(handleOf(handle_), path_)) return link;
    Expected<FileOwner> owner = ownerOf(handleOf(handle_), path_);
    if (!owner) return owner.failure();
    // Administrators passes as well, since Windows may give that group the ownership of what an
    // elevated process creates.
    if (!owner->installerOrAdministrator) return Failure(path_ + " belongs to another account (" + owner->name + ")");
    return std::nullopt;
}

// A file meant for renameOpenFile has to be opened with readersOnly: the other kind asks for no
// DELETE access here, and the rename needs it.
Expected<File> HeldFolder::openFile(std::string_view name, OpenMode mode, FileSharing sharing,
                                    unsigned permissions) const {
    const std::string filePath = pathOf(name);
    if (MaybeFailure link = refuseIfNowALink(handleOf(handle_), path_)) return *link;
    // Renaming takes DELETE access, which every other opener must then share.
    const OpenSharing held = sharing == FileSharing::readersOnly ? OpenSharing{FILE_SHARE_READ, DELETE, false}
                                                                 : OpenSharing{sharePinned, 0, false};
    Expected<Handle> file = openRegularFile(filePath, mode, permissions, held);
    if (!file) return file.failure();
    return File(reinterpret_cast<std::intptr_t>(file->release()), filePath);
}

MaybeFailure HeldFolder::removeFile(std::string_view name) const {
    // The held folder can be neither renamed nor removed, so its path still leads to it.
    if (MaybeFailure link = refuseIfNowALink(handleOf(handle_), path_)) return link;
    // DeleteFileW on a symbolic link deletes the link, not its target.
    if (!::DeleteFileW(apiPath(pathOf(name)).c_str())) {
        const DWORD error = ::GetLastError();
        // Only a missing file counts as removed; ERROR_PATH_NOT_FOUND, where the way to it is
        // missing, is still a failure.
        if (error != ERROR_FILE_NOT_FOUND) return systemFailure("remove", pathOf(name), error);
    }
    return std::nullopt;
}

// Renames through the file's own handle, so whatever now has the name `from` plays no part; `from`
// only appears in the failure's text.
MaybeFailure HeldFolder::renameOpenFile(File& file, std::string_view from, std::string_view to) const {
    const std::string toPath = pathOf(to);
    const std::wstring target = apiPath(toPath);
    // The name follows the structure, null-terminated.
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    // With no root folder given, the name has to be the full path, which `target` is.
    rename->RootDirectory = nullptr;
    // Counted in bytes and without the terminator: a target of 20 characters gives 40 here, while
    // the copy below moves 42.
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
    // An on-access scanner may hold an earlier archive at `to` for a moment.
    BriefHoldBudget budget;
    // The lambda turns the call's result into an error code, read right after the call, and the
    // second one names the two codes worth another try. ERROR_ACCESS_DENIED is among them although
    // it may also be lasting; the budget is there to bound the wait.
    const DWORD error = retryBriefly(
        [&] {
            return ::SetFileInformationByHandle(handleOf(file.handle_), FileRenameInfo, rename,
                                                static_cast<DWORD>(buffer.size()))
                       ? DWORD{ERROR_SUCCESS}
                       : ::GetLastError();
        },
        [](DWORD code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED; }, budget);
    if (error != ERROR_SUCCESS) return systemFailure("rename " + pathOf(from), toPath, error);
    // Keeps the File's path in step with the disk; on failure it keeps the old one.
    file.path_ = toPath;
    return std::nullopt;
}

HeldFolder::~HeldFolder() {
    // Compared with -1, not with 0 or less: a handle is an opaque value, and -1 is both
    // INVALID_HANDLE_VALUE and the mark of a moved-from folder.
    if (handle_ != -1) ::CloseHandle(handleOf(handle_));
}

}  // namespace platform
