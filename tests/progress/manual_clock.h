#pragma once
// A display clock that stands still until the test moves it; a redraw thread waiting for
// a later time wakes when the clock reaches it.
#include <chrono>
#include <utility>
#include <vector>

#include "progress/display_clock.h"

class ManualClock final : public DisplayClock {
public:
    DisplayTime now() const override;
    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   DisplayTime deadline) const override;

    void advance(std::chrono::nanoseconds by);

private:
    using Waiter = std::pair<std::condition_variable*, std::mutex*>;

    mutable std::mutex mutex_;
    DisplayTime now_ = DisplayTime{} + std::chrono::hours(1);
    mutable std::vector<Waiter> waiters_;
};
