#include "support/deep_tree.h"

#include <windows.h>

#include "platform/wide_text_win32.h"

int makeDeepTree(const std::string& folder, int depth) {
    wchar_t full[MAX_PATH];
    const DWORD length = ::GetFullPathNameW(platform::toWide(folder).c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return 0;
    std::wstring path = L"\\\\?\\" + std::wstring(full, length);
    int made = 0;
    while (made < depth) {
        path += L"\\d";
        if (!::CreateDirectoryW(path.c_str(), nullptr)) break;
        ++made;
    }
    return made;
}

namespace {

DWORD WINAPI runBody(void* body) { return (*static_cast<const std::function<bool()>*>(body))() ? 0 : 1; }

}  // namespace

bool runConfined(std::size_t stackBytes, int, const std::function<bool()>& body) {
    // An overflow ends the whole test program here, which fails the test as plainly. Wine
    // gives the thread more stack than asked for: there a recursion of the test's depth
    // still fits, and only the removal's finishing is shown.
    HANDLE thread = ::CreateThread(nullptr, stackBytes, runBody, const_cast<std::function<bool()>*>(&body),
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return false;
    DWORD result = 1;
    ::WaitForSingleObject(thread, INFINITE);
    ::GetExitCodeThread(thread, &result);
    ::CloseHandle(thread);
    return result == 0;
}
