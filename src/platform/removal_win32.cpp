/*
 * Deletes a tree by recursion on paths, each item being examined, cleared of its read-only mark
 * and marked for deletion through one handle. Entries that fail do not stop their siblings, and
 * the first failure is returned.
 */
#include <utility>

#include "platform/folder_walk_win32.h"
#include "platform/path_rules.h"
#include "platform/removal.h"

namespace platform {

namespace {

// Removes what is at `path` through a handle on the thing itself: a reparse point goes
// as itself, a folder's entries first; a read-only mark is cleared before.
MaybeFailure removeItself(const std::string& path) {
    Handle item(::CreateFileW(apiPath(path).c_str(),
                              DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY, sharePinned, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!item) {
        const DWORD error = ::GetLastError();
        if (isNotFound(error)) return std::nullopt;
        return systemFailure("unlinkat", path, error);
    }
    Expected<BY_HANDLE_FILE_INFORMATION> information = informationOf(item.get(), path);
    if (!information) return information.failure();
    MaybeFailure firstFailure;
    const DWORD attributes = information->dwFileAttributes;
    // A folder that is a reparse point is not listed, as the entries seen through it belong to its
    // target.
    if (isFolder(attributes) && !isReparsePoint(attributes)) {
        Expected<std::vector<std::string>> names = namesIn(item.get(), path);
        if (!names) return names.failure();
        for (const std::string& name : *names) {
            MaybeFailure failure = removeItself(path + pathSeparator + name);
            if (failure && !firstFailure) firstFailure = std::move(failure);
        }
    }
    // Windows refuses to delete a file marked read-only, so if the mark cannot be cleared the
    // deletion is not tried.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        if (MaybeFailure failure = setReadOnly(item.get(), path, false, "unlinkat")) {
            return firstFailure ? firstFailure : failure;
        }
    }
    // The item disappears when its last handle closes. Each nested call closes its own handle on
    // return, so a folder is normally empty by the time it is marked; marking one that still has
    // entries fails.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(item.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        if (!firstFailure) firstFailure = systemFailure("unlinkat", path, ::GetLastError());
    }
    return firstFailure;
}

}  // namespace

MaybeFailure removeAll(const std::string& path) { return removeItself(path); }

}  // namespace platform
