#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/fs/disk_space.h"
#include "platform/fs/file_handles_win32.h"
#include "platform/fs/folder_measure.h"
#include "platform/fs/path_rules.h"
#include "platform/wide_text_win32.h"

namespace platform {

namespace {

// A find handle, closed with FindClose rather than CloseHandle.
class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) ::FindClose(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

std::uint64_t sizeOf(const WIN32_FIND_DATAW& found) {
    return static_cast<std::uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
}

}  // namespace

// A reparse point counts as itself and is not entered.
MaybeFailure measureFolder(const std::string& path, std::vector<std::string>& pending, FolderSize& size) {
    WIN32_FIND_DATAW found{};
    FindHandle search(::FindFirstFileExW(apiPath(path + pathSeparator + "*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (search.get() == INVALID_HANDLE_VALUE) return systemFailure("open", path, ::GetLastError());
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (isReparsePoint(found.dwFileAttributes)) continue;
        ++size.entries;
        if (isFolder(found.dwFileAttributes)) {
            pending.push_back(path + pathSeparator + toUtf8(name));
        } else {
            size.bytes += sizeOf(found);
        }
    } while (::FindNextFileW(search.get(), &found));
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_MORE_FILES) return systemFailure("readdirent", path, error);
    return std::nullopt;
}

Expected<VolumeRoom> volumeRoom(const std::string& folder) {
    std::string root = folder;
    if (root.empty() || !isPathSeparator(root.back())) root += pathSeparator;
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(apiPath(root).c_str(), &available, nullptr, nullptr)) {
        return systemFailure("GetDiskFreeSpaceExW", folder, ::GetLastError());
    }
    VolumeRoom room;
    room.freeBytes = static_cast<std::uint64_t>(available.QuadPart);
    // The cluster is asked of the volume's root; a folder alone is not enough there. A
    // volume that will not tell leaves the files counted in bytes.
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (::GetVolumePathNameW(apiPath(root).c_str(), volume, MAX_PATH + 1) &&
        ::GetDiskFreeSpaceW(volume, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
        room.blockSize = std::max<std::uint64_t>(std::uint64_t{sectorsPerCluster} * bytesPerSector, 1);
    }
    // NTFS has no fixed number of files: its table of files grows with the volume's room.
    return room;
}

FolderSize folderBytes(const std::string& folder) {
    FolderSize size;
    Expected<DWORD> attributes = attributesOf(folder);
    if (!attributes) {
        if (!attributes.failure().isNotFound()) size.failure = attributes.failure();
        return size;
    }
    if (isReparsePoint(*attributes) || !isFolder(*attributes)) return size;
    size.entries = 1;  // the folder itself
    measureBelow(folder, size);
    return size;
}

}  // namespace platform
