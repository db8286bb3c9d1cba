// Console control events become the end of the stop context. The system calls the
// handler on a new thread of its own for each event.
//
// Ctrl+C and Ctrl+Break are the interrupt: the handler ends the context and returns.
// Closing the console window, logging off and shutting down are the terminate signal: the
// system ends the process as soon as the handler returns (and after a few seconds in any
// case), so the handler waits until the capture is stopped, which the installer does once
// its shutdown has closed the daily log, and the process then ends with its own status.
// (Windows sends no log-off or shut-down event to a program that has loaded user32.dll;
// the installer does not load it.)
#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "common/stop_context.h"
#include "platform/stop_signals.h"

namespace platform {

namespace {

// A console control handler takes no argument of ours, so the capture is process-wide.
struct Capture {
    std::mutex mutex;
    std::condition_variable ended;
    StopContext* context = nullptr;  // set while capturing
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
    std::unique_lock lock(state.mutex);
    if (state.context == nullptr) return FALSE;  // the next handler, at last the system's default
    state.context->stop();
    if (endsTheProcess(event)) state.ended.wait(lock, [&] { return state.context == nullptr; });
    return TRUE;
}

}  // namespace

// Nothing of the listener is needed on Windows: the system provides the handler's thread.
struct StopSignalCapture::Listener {};

StopSignalCapture::StopSignalCapture(StopContext& context) : listener_(std::make_unique<Listener>()) {
    Capture& state = capture();
    {
        std::lock_guard lock(state.mutex);
        state.context = &context;
    }
    // A parent that started us in a process group of our own has switched Ctrl+C off
    // for us; the installer must hear it.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void StopSignalCapture::stop() {
    if (!listener_) return;
    listener_.reset();
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
    Capture& state = capture();
    {
        std::lock_guard lock(state.mutex);
        state.context = nullptr;
    }
    state.ended.notify_all();
}

StopSignalCapture::~StopSignalCapture() { stop(); }

}  // namespace platform
