#pragma once
// Captures the stop signals (interrupt and terminate) and turns them into the end of a
// stop context instead of the end of the process.
#include <memory>

class StopContext;

namespace platform {

class StopSignalCapture {
public:
    // Whether a person watches the run, or a deployment tool started it to end when done.
    // On Windows an unattended run in the services' session (session 0) hears the log-off
    // of every user, and takes none of them for its stop signal.
    enum class Attendance { attended, unattended };

    // Must be created before any other thread, so that every thread inherits the capture.
    explicit StopSignalCapture(StopContext& context, Attendance attendance = Attendance::attended);
    StopSignalCapture(const StopSignalCapture&) = delete;
    StopSignalCapture& operator=(const StopSignalCapture&) = delete;
    ~StopSignalCapture();

    // Ends the capture; a later stop signal acts as the system's default.
    void stop();

private:
    struct Listener;
    std::unique_ptr<Listener> listener_;
};

}  // namespace platform
