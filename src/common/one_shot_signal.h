#pragma once
// A signal given at most once; giving it releases every task that waits for it, now or
// later. A signal can forward itself to another one, so that a task can wait for the
// first of several events on a single signal.
#include <condition_variable>
#include <mutex>
#include <vector>

class OneShotSignal {
public:
    OneShotSignal() = default;
    OneShotSignal(const OneShotSignal&) = delete;
    OneShotSignal& operator=(const OneShotSignal&) = delete;

    // Gives the signal; later calls do nothing.
    void give();
    bool given() const;
    void wait() const;

    // Gives `other` when this signal is given (at once if it has been given already).
    // `other` must outlive this signal or the giving of it.
    void forwardTo(OneShotSignal& other);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable givenCondition_;
    bool given_ = false;
    std::vector<OneShotSignal*> forwards_;
};
