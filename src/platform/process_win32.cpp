// Child processes through CreateProcessW. The program is found by hand and started by its
// absolute path. The child gets the null device on standard input and standard error, the
// write end of a pipe of its own on standard output, and no other handle of ours: several
// runs go on at once on different threads, and each pipe must reach only its own child,
// or a sibling holding a write end would keep our read from seeing the end of the output.
// Windows inherits every inheritable handle unless the inherited ones are listed, so
// they are listed. Every child runs in one job of the installer's, which ends it, with
// whatever it started, when the installer's last handle to the job closes: when the
// process ends, however it ends.
#include <windows.h>

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/process.h"
#include "platform/process_search_win32.h"
#include "platform/system_error_win32.h"
#include "platform/unique_handle_win32.h"
#include "platform/wide_text_win32.h"

namespace platform {

namespace {

Failure startFailure(const std::string& program, const std::string& reason) {
    return Failure("exec: \"" + program + "\": " + reason);
}

// One argument, written so that the C runtime's command-line parser reads it back as it
// stands: quoted when it is empty or holds a blank or a quote; inside quotes, backslashes
// are doubled where a quote or the closing quote follows them, and quotes are escaped.
void appendArgument(std::wstring& line, std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// The program's path first (it cannot hold a quote, and the runtime reads it without
// escapes), then the arguments.
Expected<std::wstring> commandLine(const std::wstring& path, const std::vector<std::string>& arguments) {
    std::wstring line = L"\"" + path + L"\"";
    for (const std::string& argument : arguments) {
        if (argument.find('\0') != std::string::npos) return Failure("an argument holds a NUL character");
        line += L' ';
        appendArgument(line, toWide(argument));
    }
    return line;
}

// The attribute that limits what the child inherits to the given handles.
class InheritedHandles {
public:
    InheritedHandles(HANDLE first, HANDLE second) : handles_{first, second} {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<std::byte[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        list_ = list;
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(), sizeof handles_,
                                         nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    ~InheritedHandles() {
        if (list_) ::DeleteProcThreadAttributeList(list_);
    }

    // Null when the list could not be made.
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::array<HANDLE, 2> handles_;  // the attribute points here until the list is deleted
    std::unique_ptr<std::byte[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Reads until every writer has closed the pipe (the read then fails with a broken pipe),
// however much the child writes. A read that succeeds with no bytes is not the end but a
// zero-length write of the child's: stopping there would leave the child blocked on a
// full pipe for ever, and us waiting for it.
void readUntilEnd(HANDLE reader, std::string& output) {
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(reader, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) return;
        output.append(chunk.data(), got);
    }
}

// The job of every child, and whether the stop has ended them. Without a job (the
// system refused one) the children run as they would have without it.
struct ChildJob {
    std::mutex mutex;
    UniqueHandle job;
    bool ended = false;

    ChildJob() : job(::CreateJobObjectW(nullptr, nullptr)) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (job && !::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            job.reset();
        }
    }
};

ChildJob& childJob() {
    static ChildJob instance;
    return instance;
}

MaybeFailure waitForExit(HANDLE process) {
    DWORD status = 0;
    if (::WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process, &status)) {
        return Failure("wait: " + lastErrorText());
    }
    if (status == 0) return std::nullopt;
    return Failure("exit status " + std::to_string(status));
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    ProgramRun run;
    const Expected<std::wstring> path = findProgram(program);
    if (!path) {
        run.failure = path.failure();
        return run;
    }
    const std::string shownPath = toUtf8(*path);
    Expected<std::wstring> line = commandLine(*path, arguments);
    if (!line) {
        run.failure = startFailure(shownPath, line.failure().text());
        return run;
    }

    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
        run.failure = startFailure(shownPath, "pipe: " + lastErrorText());
        return run;
    }
    UniqueHandle reader(readEnd);
    UniqueHandle writer(writeEnd);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueHandle nullDevice(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!nullDevice || !::SetHandleInformation(writer.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        run.failure = startFailure(shownPath, lastErrorText());
        return run;
    }
    const InheritedHandles inherited(nullDevice.get(), writer.get());
    if (!inherited.get()) {
        run.failure = startFailure(shownPath, lastErrorText());
        return run;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullDevice.get();
    startup.StartupInfo.hStdOutput = writer.get();
    startup.StartupInfo.hStdError = nullDevice.get();
    startup.lpAttributeList = inherited.get();
    PROCESS_INFORMATION started{};
    ChildJob& children = childJob();
    {
        // Created suspended and put in the job before its first instruction, under the
        // lock, so that neither the child nor anything it starts escapes the stop.
        std::lock_guard lock(children.mutex);
        if (children.ended) {
            run.failure = startFailure(shownPath, "the installer is stopping");
            return run;
        }
        // No console of its own: started from a process without a console (a deployment
        // agent's), a console tool would otherwise open a window for each run.
        if (!::CreateProcessW(path->c_str(), line->data(), nullptr, nullptr, TRUE,
                              EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr,
                              &startup.StartupInfo, &started)) {
            run.failure = startFailure(shownPath, lastErrorText());
            return run;
        }
        if (children.job) ::AssignProcessToJobObject(children.job.get(), started.hProcess);
        ::ResumeThread(started.hThread);
    }
    run.started = true;
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    // Our copy of the write end must go, or the read below would never see the end.
    writer.reset();
    nullDevice.reset();
    readUntilEnd(reader.get(), run.output);
    run.failure = waitForExit(process.get());
    return run;
}

void endChildPrograms() {
    ChildJob& children = childJob();
    std::lock_guard lock(children.mutex);
    children.ended = true;
    if (children.job) ::TerminateJobObject(children.job.get(), ERROR_PROCESS_ABORTED);
}

}  // namespace platform
