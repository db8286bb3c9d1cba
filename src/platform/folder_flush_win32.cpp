#include "platform/folder_flush.h"
#include "platform/folder_walk_win32.h"

namespace platform {

namespace {

FlushOutcome flushFailure(const std::string& folder, DWORD error) {
    const auto kind = error == ERROR_ACCESS_DENIED ? FlushOutcome::Kind::notPermitted : FlushOutcome::Kind::failed;
    return {kind, systemFailure("syncfs", folder, error)};
}

}  // namespace

FlushOutcome flushFileSystemOf(const std::string& folder) {
    wchar_t volume[MAX_PATH];
    if (!::GetVolumePathNameW(apiPath(folder).c_str(), volume, MAX_PATH)) return flushFailure(folder, ::GetLastError());
    // "C:\" or "\\?\C:\" names the volume "\\.\C:" for opening.
    std::wstring name = volume;
    if (name.starts_with(L"\\\\?\\")) name.erase(0, 4);
    while (!name.empty() && name.back() == L'\\') name.pop_back();
    Handle device(::CreateFileW((L"\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!device || !::FlushFileBuffers(device.get())) return flushFailure(folder, ::GetLastError());
    return {FlushOutcome::Kind::flushed, std::nullopt};
}

}  // namespace platform
