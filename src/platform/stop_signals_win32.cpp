// Console control events become the end of the stop context. The system calls the
// handler on a new thread of its own for each event, and holds the process's console
// lock while it runs: the handler must never wait for anything that takes that lock
// (SetConsoleCtrlHandler does), so the capture is never withdrawn from the list of
// handlers; a stopped capture passes each event on instead.
//
// Ctrl+C and Ctrl+Break are the interrupt: the handler ends the context and returns.
// Closing the console window, logging off and shutting down are the terminate signal: the
// system ends the process as soon as the handler returns (and after about 5 s in any
// case), so the handler ends the context and then keeps its thread waiting, which gives
// the installer's shutdown the time to close the daily log and end the process with its
// own status. (Windows sends no log-off or shut-down event to a program that has loaded
// user32.dll; the installer does not load it.)
//
// A console process started by a deployment agent in the services' session hears every
// user's log-off: an unattended run there takes no log-off for its stop signal.
#include <windows.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "common/stop_context.h"
#include "platform/stop_signals.h"

namespace platform {

namespace {

// What the shutdown may take after a terminate event before the system's own end: less
// than the 5 s the system allows the handler.
constexpr std::chrono::milliseconds shutdownAllowance{4000};

// A console control handler takes no argument of ours, so the capture is process-wide.
struct Capture {
    std::mutex mutex;
    StopContext* context = nullptr;  // set while capturing
    bool ignoresLogOff = false;
};

Capture& capture() {
    static Capture instance;
    return instance;
}

bool endsTheProcess(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI onConsoleControl(DWORD event) {
    Capture& state = capture();
    {
        std::lock_guard lock(state.mutex);
        if (state.context == nullptr) return FALSE;  // the next handler, at last the system's default
        if (event == CTRL_LOGOFF_EVENT && state.ignoresLogOff) return TRUE;
        state.context->stop();
    }
    // The process ends on the installer's own thread, which ends this one too.
    if (endsTheProcess(event)) std::this_thread::sleep_for(shutdownAllowance);
    return TRUE;
}

bool inServicesSession() {
    DWORD session = 0;
    return ::ProcessIdToSessionId(::GetCurrentProcessId(), &session) && session == 0;
}

}  // namespace

// Nothing of the listener is needed on Windows: the system provides the handler's thread.
struct StopSignalCapture::Listener {};

StopSignalCapture::StopSignalCapture(StopContext& context, Attendance attendance)
    : listener_(std::make_unique<Listener>()) {
    Capture& state = capture();
    {
        std::lock_guard lock(state.mutex);
        state.context = &context;
        state.ignoresLogOff = attendance == Attendance::unattended && inServicesSession();
    }
    static std::once_flag registered;
    std::call_once(registered, [] {
        // A parent that started us in a process group of our own has switched Ctrl+C off
        // for us; the installer must hear it.
        ::SetConsoleCtrlHandler(nullptr, FALSE);
        ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
    });
}

void StopSignalCapture::stop() {
    if (!listener_) return;
    listener_.reset();
    Capture& state = capture();
    std::lock_guard lock(state.mutex);
    state.context = nullptr;
}

StopSignalCapture::~StopSignalCapture() { stop(); }

}  // namespace platform
