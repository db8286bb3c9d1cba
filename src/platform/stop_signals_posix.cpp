// The handlers only write the signal number into a pipe (the one thing a handler may
// safely do); a listener thread reads it and ends the stop context. Handlers, unlike a
// blocked signal mask, are reset in child processes, so the tools we start keep the
// usual signal behaviour.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "common/stop_context.h"
#include "platform/stop_signals.h"

namespace platform {

namespace {

constexpr std::array<int, 4> stopSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr char quitListener = 0;

std::atomic<int> signalPipeWriter{-1};

extern "C" void forwardSignal(int number) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(number);
    const int writer = signalPipeWriter.load();
    if (writer >= 0) [[maybe_unused]]
        ssize_t ignored = ::write(writer, &byte, 1);
    errno = savedErrno;
}

}  // namespace

struct StopSignalCapture::Listener {
    int reader = -1;
    int writer = -1;
    std::thread thread;
    bool capturing = false;
};

// Every stop signal here is meant for this process: no attendance changes them.
StopSignalCapture::StopSignalCapture(StopContext& context, Attendance) : listener_(std::make_unique<Listener>()) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    listener_->reader = ends[0];
    listener_->writer = ends[1];
    signalPipeWriter.store(ends[1]);

    listener_->thread = std::thread([reader = ends[0], &context] {
        for (;;) {
            char byte = 0;
            const ssize_t got = ::read(reader, &byte, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || byte == quitListener) return;
            // Only a signal number that a handler wrote ends the context, whatever else
            // might reach the pipe.
            if (std::find(stopSignals.begin(), stopSignals.end(), byte) != stopSignals.end()) context.stop();
        }
    });

    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : stopSignals) ::sigaction(number, &action, nullptr);
    listener_->capturing = true;
}

void StopSignalCapture::stop() {
    if (!listener_ || !listener_->capturing) return;
    listener_->capturing = false;
    for (int number : stopSignals) ::signal(number, SIG_DFL);
    signalPipeWriter.store(-1);
    const char quit = quitListener;
    [[maybe_unused]] ssize_t ignored = ::write(listener_->writer, &quit, 1);
    if (listener_->thread.joinable()) listener_->thread.join();
    ::close(listener_->reader);
    ::close(listener_->writer);
}

StopSignalCapture::~StopSignalCapture() { stop(); }

}  // namespace platform
