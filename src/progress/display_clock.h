#pragma once
// The time source of the progress display: when bars are created, what their elapsed and
// speed fields show, and when the next redraw is due. Tests put a clock of their own in
// its place to step through frames without real waiting.
#include <chrono>
#include <condition_variable>
#include <mutex>

using DisplayTime = std::chrono::steady_clock::time_point;

class DisplayClock {
public:
    virtual ~DisplayClock() = default;

    virtual DisplayTime now() const = 0;
    // Blocks on `wake`, which `lock` guards, until this clock has reached `deadline` or
    // `wake` is notified; it may also return early, so callers wait in a loop.
    virtual void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                           DisplayTime deadline) const = 0;
};

// The monotonic clock of the machine.
const DisplayClock& steadyDisplayClock();
