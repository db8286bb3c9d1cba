#include "platform/brief_retry.h"
#include "platform/folder_lock.h"
#include "platform/folder_walk_win32.h"

namespace platform {

Expected<FolderLock> FolderLock::take(const std::string& path, bool& heldByAnother) {
    heldByAnother = false;
    // Opened without any sharing: while it is open, no other process can open it at all.
    // A search indexer or a scanner that has it open for a moment refuses the open the
    // same way as another install would: a brief wait tells the two apart.
    Handle file;
    BriefHoldBudget budget;
    const DWORD error = retryBriefly(
        [&] {
            file = Handle(::CreateFileW(apiPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            return file ? DWORD{ERROR_SUCCESS} : ::GetLastError();
        },
        [](DWORD code) { return code == ERROR_SHARING_VIOLATION; }, budget);
    if (error != ERROR_SUCCESS) {
        heldByAnother = error == ERROR_SHARING_VIOLATION;
        return systemFailure("lock", path, error);
    }
    Expected<OpenFileFacts> facts = factsOf(file.get(), path);
    if (!facts) return facts.failure();
    if (isReparsePoint(facts->attributes)) return refusal("lock", path, "a link, not followed");
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || isFolder(facts->attributes)) {
        return refusal("lock", path, "not a regular file");
    }
    if (facts->links > 1) return refusal("lock", path, "a file with more than one name, not used");
    return FolderLock(reinterpret_cast<std::intptr_t>(file.release()));
}

FolderLock::~FolderLock() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace platform
