#include <windows.h>
// after windows.h, which it needs
#include <delayimp.h>

#include <string>

#include "platform/console.h"
#include "platform/program_entry.h"
#include "platform/wide_text_win32.h"

namespace {

// The delay-loaded system libraries, loaded from the system folder before anything can
// pull them in: a library that is loaded already is what every later load of its name
// gets, so that a file of that name beside the program is never taken. The system's
// own libraries load them too (winhttp loads crypt32, which imports bcrypt), and do so
// from where the loader finds them, which need not be the system folder.
constexpr const wchar_t* systemLibraries[] = {L"winhttp.dll", L"bcrypt.dll"};

void loadSystemLibraries() {
    // Kept loaded for the life of the process; one that fails to load is reported by
    // the failure hook below at its first use.
    for (const wchar_t* name : systemLibraries) ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A system library or function that cannot be had is a start-up failure with a text of
// its own, instead of the exception that would end the process without a word.
FARPROC WINAPI onDelayLoadFailure(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliFailLoadLib && notification != dliFailGetProc) return nullptr;
    std::string what = "mapdata-installer: the system library " + std::string(info->szDll);
    if (notification == dliFailLoadLib) {
        what += " cannot be loaded from the system folder";
    } else if (info->dlp.fImportByName) {
        what += " has no function " + std::string(info->dlp.szProcName);
    } else {
        what += " has no function number " + std::to_string(info->dlp.dwOrdinal);
    }
    platform::writeErr(what + "\n");
    platform::endProcess(1);
}

}  // namespace

// The delay-load helper calls the hook of this name, which the program defines.
extern "C" {
PfnDliHook __pfnDliFailureHook2 = onDelayLoadFailure;
}

int wmain(int argc, wchar_t* argv[]) {
    // First of all: every library loaded from here on (winhttp on first use, and what it
    // loads in turn) comes from the system folder only, never from the program's folder
    // or the working folder.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    loadSystemLibraries();
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index) arguments.push_back(platform::toUtf8(argv[index]));
    const int status = programMain(arguments);
    platform::restoreConsole();
    return status;
}
