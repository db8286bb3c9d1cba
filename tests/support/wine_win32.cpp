#include "support/wine.h"

#include <windows.h>

// Wine's ntdll exports wine_get_version, which no Windows ntdll has.
bool runningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
