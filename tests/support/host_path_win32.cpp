#include "support/host_path.h"

#include <windows.h>

#include "platform/wide_text_win32.h"

std::optional<std::string> linuxPath(const std::string& path) {
    // Wine's own export for this; real Windows has no such function, and no Linux paths.
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    static const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName == nullptr) return std::nullopt;
    char* unixPath = unixFileName(platform::toWide(path).c_str());
    if (unixPath == nullptr) return std::nullopt;
    std::string result(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}
