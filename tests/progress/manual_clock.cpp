/*
 * Time moves only in advance, which notifies the registered waiters. waitUntil returns after a
 * single wake-up, so its caller must check the time again.
 */
#include "manual_clock.h"

#include <algorithm>

DisplayTime ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                            DisplayTime deadline) const {
    const Waiter waiter{&wake, lock.mutex()};
    {
        // Checked and registered in one step, so that an advance is never missed.
        std::lock_guard guard(mutex_);
        if (now_ >= deadline) return;
        waiters_.push_back(waiter);
    }
    wake.wait(lock);
    std::lock_guard guard(mutex_);
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), waiter));
}

void ManualClock::advance(std::chrono::nanoseconds by) {
    std::vector<Waiter> waiting;
    {
        std::lock_guard lock(mutex_);
        now_ += by;
        // Copied so that mutex_ is free below: waitUntil locks it while holding the caller's
        // mutex, and the opposite order here could deadlock.
        waiting = waiters_;
    }
    for (const auto& [wake, mutex] : waiting) {
        // A waiter registers while holding this mutex and gives it up inside wait, so the
        // notification cannot come before the wait.
        std::lock_guard lock(*mutex);
        wake->notify_all();
    }
}
