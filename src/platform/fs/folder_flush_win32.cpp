#include "platform/fs/file_handles_win32.h"
#include "platform/fs/folder_flush.h"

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

// The device that stands for the volume mounted at `mountPoint`: "\\.\C:" for a drive's
// root, and for a volume mounted in a folder its name ("\\?\Volume{...}"), without the
// closing separator either way. A volume without a name fails, the flush of `folder` named.
Expected<std::wstring> volumeDevice(std::wstring_view mountPoint, const std::string& folder) {
    if (mountPoint.starts_with(L"\\\\?\\")) mountPoint.remove_prefix(4);
    if (mountPoint.size() == 3 && mountPoint[1] == L':') return L"\\\\.\\" + std::wstring(mountPoint.substr(0, 2));
    wchar_t volume[MAX_PATH];
    if (!::GetVolumeNameForVolumeMountPointW(std::wstring(mountPoint).c_str(), volume, MAX_PATH)) {
        return systemFailure("syncfs", folder, ::GetLastError());
    }
    std::wstring device = volume;
    while (!device.empty() && device.back() == L'\\') device.pop_back();
    return device;
}

}  // namespace

FlushOutcome flushFileSystemOf(const std::string& folder) {
    wchar_t mountPoint[MAX_PATH];
    if (!::GetVolumePathNameW(apiPath(folder).c_str(), mountPoint, MAX_PATH)) {
        return flushFailure(folder, ::GetLastError());
    }
    // A share's volume is its server's: this process may not ask for its flush.
    if (isShare(mountPoint)) return {FlushOutcome::Kind::notPermitted, refusal("syncfs", folder, "on a network share")};
    const Expected<std::wstring> device = volumeDevice(mountPoint, folder);
    // A volume without a name (Wine's mounts of the host's file systems) cannot be asked.
    if (!device) return {FlushOutcome::Kind::notPermitted, device.failure()};
    Handle opened(::CreateFileW(device->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    if (!opened || !::FlushFileBuffers(opened.get())) return flushFailure(folder, ::GetLastError());
    return {FlushOutcome::Kind::flushed, std::nullopt};
}

}  // namespace platform
