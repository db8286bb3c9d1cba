#include <windows.h>

#include <initializer_list>

#include "platform/process_setup.h"

namespace platform {

void openMissingStandardStreams() {
    for (DWORD stream : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = ::GetStdHandle(stream);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
        // Kept open for the life of the process, as a standard handle is.
        const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
        if (nul != INVALID_HANDLE_VALUE) ::SetStdHandle(stream, nul);
    }
}

// A closed pipe fails the write; no signal ends the process.
void survivePipesClosedByTheReader() {}

}  // namespace platform
