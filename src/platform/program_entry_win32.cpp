#include <windows.h>

#include "platform/console.h"
#include "platform/program_entry.h"
#include "platform/wide_text_win32.h"

int wmain(int argc, wchar_t* argv[]) {
    // First of all: every library loaded from here on (winhttp on first use, and what it
    // loads in turn) comes from the system folder only, never from the program's folder
    // or the working folder.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) arguments.push_back(platform::toUtf8(argv[index]));
    const int status = programMain(arguments);
    platform::restoreConsole();
    return status;
}
