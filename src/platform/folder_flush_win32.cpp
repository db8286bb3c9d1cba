#include "platform/folder_flush.h"
#include "platform/folder_walk_win32.h"

namespace platform {

namespace {

// A process that is not elevated may not flush a volume, and some volumes take no flush
// request at all (a file system that writes through, Wine's drives): neither puts the
// data in doubt.
bool mayNotAsk(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
}

FlushOutcome flushFailure(const std::string& folder, DWORD error) {
    const auto kind = mayNotAsk(error) ? FlushOutcome::Kind::notPermitted : FlushOutcome::Kind::failed;
    return {kind, systemFailure("syncfs", folder, error)};
}

bool isShare(std::wstring_view mountPoint) {
    return mountPoint.starts_with(L"\\\\?\\UNC\\") ||
           (mountPoint.starts_with(L"\\\\") && !mountPoint.starts_with(L"\\\\?\\"));
}

}  // namespace

FlushOutcome flushFileSystemOf(const std::string& folder) {
    // The folder's mount point ("C:\", "D:\Maps\", a mounted folder; "\\server\share\")
    // names its volume ("\\?\Volume{...}\"), which opens as a device without the closing
    // separator.
    wchar_t mountPoint[MAX_PATH];
    if (!::GetVolumePathNameW(apiPath(folder).c_str(), mountPoint, MAX_PATH)) {
        return flushFailure(folder, ::GetLastError());
    }
    // A share's volume is its server's: this process may not ask for its flush.
    std::wstring_view point = mountPoint;
    if (isShare(point)) return {FlushOutcome::Kind::notPermitted, refusal("syncfs", folder, "on a network share")};
    // The volume of a drive is asked for by "C:\", not by its long-path form "\\?\C:\".
    if (point.starts_with(L"\\\\?\\") && point.size() >= 6 && point[5] == L':') point.remove_prefix(4);
    wchar_t volume[MAX_PATH];
    if (!::GetVolumeNameForVolumeMountPointW(std::wstring(point).c_str(), volume, MAX_PATH)) {
        return flushFailure(folder, ::GetLastError());
    }
    std::wstring device = volume;
    while (!device.empty() && device.back() == L'\\') device.pop_back();
    Handle opened(::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    if (!opened || !::FlushFileBuffers(opened.get())) return flushFailure(folder, ::GetLastError());
    return {FlushOutcome::Kind::flushed, std::nullopt};
}

}  // namespace platform
