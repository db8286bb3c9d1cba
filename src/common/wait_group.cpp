/*
 * Keeps a count under a mutex; a change leaving it at zero or below wakes every waiter.
 */
#include "common/wait_group.h"

void WaitGroup::add(int count) {
    std::lock_guard lock(mutex_);
    count_ += count;
    if (count_ <= 0) zero_.notify_all();
}

void WaitGroup::done() { add(-1); }

void WaitGroup::wait() const {
    std::unique_lock lock(mutex_);
    zero_.wait(lock, [this] { return count_ <= 0; });
}
