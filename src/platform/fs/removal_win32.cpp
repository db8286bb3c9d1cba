#include <utility>
#include <vector>

#include "platform/fs/brief_retry.h"
#include "platform/fs/file_handles_win32.h"
#include "platform/fs/path_rules.h"
#include "platform/fs/removal.h"

namespace platform {

namespace {

// MinGW's headers name this class only for a _WIN32_WINNT past the one this program
// targets; the system has it from Windows 10 1607 on and refuses it before.
constexpr auto fileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

bool isBriefHold(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_DIR_NOT_EMPTY;
}

// Where the file system knows no POSIX deletion (FAT, older systems, Wine), it says so
// with one of these.
bool refusesFlags(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// Opens what is at `path` itself, a reparse point not followed, to remove it.
DWORD openForRemoval(const std::string& path, Handle& item, BriefHoldBudget& budget) {
    return retryBriefly(
        [&] {
            item = Handle(::CreateFileW(apiPath(path).c_str(),
                                        DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY,
                                        sharePinned, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            return item ? DWORD{ERROR_SUCCESS} : ::GetLastError();
        },
        isBriefHold, budget);
}

// Marks the open item deleted. With POSIX semantics its name goes at once, also while
// another program holds it with delete sharing, so that its folder can go right after;
// a read-only mark is no obstacle then. Elsewhere the classic request, after the
// read-only mark is cleared.
MaybeFailure markDeleted(HANDLE item, const std::string& path, DWORD attributes, BriefHoldBudget& budget) {
    FILE_DISPOSITION_INFO_EX posix{};
    posix.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                  FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
    DWORD error = retryBriefly(
        [&] {
            return ::SetFileInformationByHandle(item, fileDispositionInfoEx, &posix, sizeof posix)
                       ? DWORD{ERROR_SUCCESS}
                       : ::GetLastError();
        },
        isBriefHold, budget);
    if (refusesFlags(error)) {
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            if (MaybeFailure failure = setReadOnly(item, path, false, "unlinkat")) return failure;
        }
        FILE_DISPOSITION_INFO classic{};
        classic.DeleteFile = TRUE;
        error = retryBriefly(
            [&] {
                return ::SetFileInformationByHandle(item, FileDispositionInfo, &classic, sizeof classic)
                           ? DWORD{ERROR_SUCCESS}
                           : ::GetLastError();
            },
            isBriefHold, budget);
    }
    if (error != ERROR_SUCCESS) return systemFailure("unlinkat", path, error);
    return std::nullopt;
}

// A folder on the way down: who it is, its names, read when it was entered, and the next
// one to remove.
struct Level {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD attributes = 0;
    std::vector<std::string> names;
    std::size_t next = 0;
    std::size_t pathLength = 0;  // of this folder's own path
};

// Removes a folder tree depth first with no recursion. Only the deepest folder is held
// open (and the one above it for a moment on the way back up), so that the handles do not
// grow with the depth: an open folder cannot be renamed, nor can any folder above it, so
// the path of the held folder keeps leading to it. Every entry is opened as itself, so a
// reparse point is removed and never followed.
class TreeRemoval {
public:
    explicit TreeRemoval(std::string path) : path_(std::move(path)) {}

    MaybeFailure run() {
        Handle item;
        if (const DWORD error = openForRemoval(path_, item, budget_); error != ERROR_SUCCESS) {
            return isNotFound(error) ? std::nullopt : MaybeFailure(systemFailure("unlinkat", path_, error));
        }
        if (MaybeFailure failure = removeOrEnter(std::move(item))) return failure;
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (level.next < level.names.size()) {
                const std::string name = level.names[level.next++];
                path_.resize(level.pathLength);
                path_ += pathSeparator;
                path_ += name;
                if (const DWORD error = openForRemoval(path_, item, budget_); error != ERROR_SUCCESS) {
                    if (!isNotFound(error)) note(systemFailure("unlinkat", path_, error));
                    continue;
                }
                if (MaybeFailure failure = removeOrEnter(std::move(item))) note(std::move(*failure));
            } else if (MaybeFailure failure = leave()) {
                return failure;
            }
        }
        return std::move(firstFailure_);
    }

private:
    void note(Failure failure) {
        if (!firstFailure_) firstFailure_ = std::move(failure);
    }

    // A folder becomes the current one; anything else goes at once.
    MaybeFailure removeOrEnter(Handle item) {
        Expected<DWORD> found = attributesOfHandle(item.get(), path_);
        if (!found) return found.failure();
        const DWORD attributes = *found;
        if (!isFolder(attributes) || isReparsePoint(attributes))
            return markDeleted(item.get(), path_, attributes, budget_);
        // A folder's identity is kept, to know it again on the way back up.
        Expected<BY_HANDLE_FILE_INFORMATION> information = informationOf(item.get(), path_);
        if (!information) return information.failure();
        Level level;
        level.volume = information->dwVolumeSerialNumber;
        level.indexHigh = information->nFileIndexHigh;
        level.indexLow = information->nFileIndexLow;
        level.attributes = attributes;
        level.pathLength = path_.size();
        Expected<std::vector<std::string>> names = namesIn(item.get(), path_);
        if (names) {
            level.names = std::move(*names);
        } else {
            note(names.failure());  // its own removal fails below, the rest still goes
        }
        current_ = std::move(item);
        levels_.push_back(std::move(level));
        return std::nullopt;
    }

    // Goes up from the exhausted current folder and removes it; the folder above is
    // opened first, while the current one still holds the path in place.
    MaybeFailure leave() {
        const Level done = std::move(levels_.back());
        levels_.pop_back();
        path_.resize(done.pathLength);
        Handle above;
        if (!levels_.empty()) {
            const std::string abovePath = path_.substr(0, levels_.back().pathLength);
            if (const DWORD error = openForRemoval(abovePath, above, budget_); error != ERROR_SUCCESS) {
                return systemFailure("open", abovePath, error);
            }
            Expected<BY_HANDLE_FILE_INFORMATION> information = informationOf(above.get(), abovePath);
            if (!information) return information.failure();
            const Level& expected = levels_.back();
            if (information->dwVolumeSerialNumber != expected.volume ||
                information->nFileIndexHigh != expected.indexHigh || information->nFileIndexLow != expected.indexLow) {
                return refusal("unlinkat", path_, "moved while it was being removed");
            }
        }
        if (MaybeFailure failure = markDeleted(current_.get(), path_, done.attributes, budget_))
            note(std::move(*failure));
        current_ = std::move(above);  // closing the folder's handle removes it
        return std::nullopt;
    }

    std::string path_;  // of the entry being removed
    Handle current_;
    std::vector<Level> levels_;
    MaybeFailure firstFailure_;
    BriefHoldBudget budget_;
};

}  // namespace

MaybeFailure removeAll(const std::string& path) {
    if (MaybeFailure failure = TreeRemoval(path).run()) return failure;
    // A folder marked deleted goes when its last handle closes, and only if it is empty by
    // then: a file in it that another program holds with delete sharing stays until that
    // program closes it (without POSIX deletion), and some file systems (Wine's among
    // them) accept the mark on a folder that is not empty. Removed means gone.
    if (attributesOf(path)) return systemFailure("unlinkat", path, ERROR_DIR_NOT_EMPTY);
    return std::nullopt;
}

MaybeFailure moveAside(const std::string& path, const std::string& asidePath) {
    BriefHoldBudget budget;
    const DWORD error = retryBriefly(
        [&] {
            return ::MoveFileExW(apiPath(path).c_str(), apiPath(asidePath).c_str(), 0) ? DWORD{ERROR_SUCCESS}
                                                                                       : ::GetLastError();
        },
        isBriefHold, budget);
    if (error != ERROR_SUCCESS && !isNotFound(error)) {
        return systemFailure("rename " + path, asidePath, error);
    }
    return std::nullopt;
}

}  // namespace platform
