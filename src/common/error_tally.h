#pragma once
// The install's error count, kept as the one integer in a queue of capacity 100. Taking
// the integer out is what keeps two tasks from changing the count at the same time: a
// task that counts takes it (waiting while another task holds it), adds one and puts it
// back. The completion stage takes it once, for good.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

class ErrorTally {
public:
    static constexpr std::size_t capacity = 100;

    ErrorTally() = default;
    ErrorTally(const ErrorTally&) = delete;
    ErrorTally& operator=(const ErrorTally&) = delete;

    // Waits while the queue is empty, then removes and returns its first integer.
    int take();
    // Waits while the queue is full, then appends `count`.
    void put(int count);
    // Counts one error: take, add one, put back.
    void countOne();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> queue_;
};
