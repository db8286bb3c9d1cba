/*
 * Supplies the display's default time source: one stateless steady-clock object, built on first
 * use and shared by every caller, whose waits may end before the deadline.
 */
#include "progress/display_clock.h"

namespace {

class SteadyClock final : public DisplayClock {
public:
    DisplayTime now() const override { return std::chrono::steady_clock::now(); }

    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   DisplayTime deadline) const override {
        wake.wait_until(lock, deadline);
    }
};

}  // namespace

const DisplayClock& steadyDisplayClock() {
    static const SteadyClock clock;
    return clock;
}
