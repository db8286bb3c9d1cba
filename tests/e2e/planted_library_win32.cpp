// Stands for a system library (winhttp.dll, bcrypt.dll) planted beside the installer (in a
// download folder, on a share): loading it ends the process at once with status 42, which
// no run of the installer has.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ExitProcess(42);
    return TRUE;
}
