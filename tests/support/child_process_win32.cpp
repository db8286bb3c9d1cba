/*
 * The Windows side of ChildProcess: it builds one quoted command line, starts the program
 * suspended with its output going to the log file, puts it into a job object and only then lets it
 * run. terminate() ends the job, and with it the child's descendants, then waits for the child and
 * returns its exit code.
 */
#include "support/child_process.h"

#include <windows.h>

#include <stdexcept>
#include <utility>

#include "platform/wide_text_win32.h"
#include "support/environment.h"

namespace {

// One argument as the C runtime's command-line parser reads it back: quoted, with the
// backslashes before a quote (and before the closing quote) doubled.
std::wstring quoted(const std::wstring& argument) {
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            // Backslashes are only counted here, because how many to write depends on the
            // character that follows them.
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 1 * 2 + 1 = 3, two for the backslash and one to
        // escape the quote; before another character the count stays as it is.
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result.push_back(c);
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

// CreateProcessW passes on only handles marked as inheritable, even when its inherit argument is
// TRUE.
HANDLE inheritable(HANDLE handle) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                           const std::string& logPath) {
    std::wstring commandLine;
    for (const std::string& argument : argv) {
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(platform::toWide(argument));
    }

    // The child's environment: this process's, with the extra variables set for its start only.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const auto& [name, value] : environment) {
        // The old value is saved before it is overwritten; an empty optional records that the
        // variable was not set, so restoring removes it again.
        saved.emplace_back(name, environmentVariable(name));
        setEnvironmentVariable(name, value);
    }

    const HANDLE log =
        CreateFileW(platform::toWide(logPath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(null);
    startup.hStdOutput = inheritable(log);
    // This is the same handle as standard output, already marked inheritable above.
    startup.hStdError = log;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, hence the mutable data(). The child starts
    // suspended so that it cannot start anything before it is in the job.
    const bool ok = log != INVALID_HANDLE_VALUE && null != INVALID_HANDLE_VALUE &&
                    CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                   nullptr, &startup, &started);
    // The child has its own inherited copies by now, so this process can close its handles.
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
    // The variables are put back before the check below, so a failed start does not leave them
    // changed.
    for (const auto& [name, value] : saved) setEnvironmentVariable(name, value);
    if (!ok) throw std::runtime_error("cannot start " + argv.at(0));

    // A job holds the child and whatever it starts, so that terminate() ends them all.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // The job's processes also end when its last handle closes, for instance when the test program
    // dies without calling terminate().
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr) {
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(job, started.hProcess);
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    process_ = reinterpret_cast<std::intptr_t>(started.hProcess);
    job_ = reinterpret_cast<std::intptr_t>(job);
}

int ChildProcess::terminate() {
    if (process_ == -1) return -1;
    const HANDLE process = reinterpret_cast<HANDLE>(std::exchange(process_, -1));
    const HANDLE job = reinterpret_cast<HANDLE>(std::exchange(job_, -1));
    // Without a job only the child itself can be ended.
    if (job != nullptr) {
        TerminateJobObject(job, 1);
        CloseHandle(job);
    } else {
        TerminateProcess(process, 1);
    }
    // Termination is asynchronous, so the exit code is final only after this wait. A child that
    // was still running gives 1, the code passed above.
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return static_cast<int>(code);
}

ChildProcess::~ChildProcess() { terminate(); }
