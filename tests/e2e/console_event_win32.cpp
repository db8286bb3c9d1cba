// A Windows program for the end-to-end tests: delivers a console control event to every
// running process of one image name, the way the system does when the console window is
// closed or the user logs off: a new thread of the target's own at the entry point that
// runs its control handlers.
//     console-event IMAGE-NAME close|logoff|shutdown
// Ends with status 0 when the event reached at least one process.
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

DWORD eventNamed(const std::wstring& name) {
    if (name == L"close") return CTRL_CLOSE_EVENT;
    if (name == L"logoff") return CTRL_LOGOFF_EVENT;
    if (name == L"shutdown") return CTRL_SHUTDOWN_EVENT;
    return MAXDWORD;
}

// The system library is mapped at one address in every process, so the entry point's
// address here is its address there.
bool deliver(DWORD processId, DWORD event, LPTHREAD_START_ROUTINE entry) {
    const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
    if (process == nullptr) return false;
    const HANDLE thread = CreateRemoteThread(process, nullptr, 0, entry,
                                             reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
    CloseHandle(process);
    if (thread == nullptr) return false;
    CloseHandle(thread);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    const DWORD event = argc == 3 ? eventNamed(argv[2]) : MAXDWORD;
    if (event == MAXDWORD) {
        std::fputs("usage: console-event IMAGE-NAME close|logoff|shutdown\n", stderr);
        return 2;
    }
    auto entry = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    if (entry == nullptr) {
        std::fputs("console-event: no CtrlRoutine in kernelbase.dll\n", stderr);
        return 1;
    }
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W found{};
    found.dwSize = sizeof found;
    int delivered = 0;
    for (BOOL more = Process32FirstW(snapshot, &found); more; more = Process32NextW(snapshot, &found)) {
        if (_wcsicmp(found.szExeFile, argv[1]) == 0 && deliver(found.th32ProcessID, event, entry)) ++delivered;
    }
    CloseHandle(snapshot);
    std::fprintf(stderr, "console-event: delivered to %d process(es)\n", delivered);
    return delivered > 0 ? 0 : 1;
}
