/*
 * Opens a file and never closes the handle, so it stays held until the process ends.
 */
#include <windows.h>

#include "file_holder/hold.h"

bool holdOpen(const char* path, bool shareDelete) {
    // Without FILE_SHARE_DELETE, others cannot delete or rename the file meanwhile.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | (shareDelete ? FILE_SHARE_DELETE : 0);
    return ::CreateFileA(path, GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr) !=
           INVALID_HANDLE_VALUE;
}

void waitForever() {
    for (;;) ::Sleep(INFINITE);
}
