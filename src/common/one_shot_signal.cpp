/*
 * Holds a flag that stays set once given and is then passed on to the listed signals.
 */
#include "common/one_shot_signal.h"

void OneShotSignal::give() {
    std::vector<OneShotSignal*> forwards;
    {
        std::lock_guard lock(mutex_);
        if (given_) return;
        given_ = true;
        forwards.swap(forwards_);
    }
    givenCondition_.notify_all();
    // Runs with the lock released, so signals that forward to each other in a circle end at given_
    // instead of deadlocking.
    for (OneShotSignal* other : forwards) other->give();
}

bool OneShotSignal::given() const {
    std::lock_guard lock(mutex_);
    return given_;
}

void OneShotSignal::wait() const {
    std::unique_lock lock(mutex_);
    givenCondition_.wait(lock, [this] { return given_; });
}

void OneShotSignal::forwardTo(OneShotSignal& other) {
    {
        std::lock_guard lock(mutex_);
        // Checked and listed under one lock, so a concurrent give cannot miss the new entry.
        if (!given_) {
            forwards_.push_back(&other);
            return;
        }
    }
    other.give();
}
