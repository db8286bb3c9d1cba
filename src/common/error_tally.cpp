/*
 * Blocking queue operations in which one condition variable serves takers and putters alike, so
 * each change wakes all waiters, not perhaps the wrong one.
 */
#include "common/error_tally.h"

int ErrorTally::take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty(); });
    const int count = queue_.front();
    queue_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return count;
}

void ErrorTally::put(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < capacity; });
    queue_.push_back(count);
    lock.unlock();
    changed_.notify_all();
}

// Blocks until a first put has seeded the queue.
void ErrorTally::countOne() { put(take() + 1); }
