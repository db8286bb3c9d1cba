#pragma once
// A counter that tasks raise, release and wait on; a wait returns as soon as it is zero.
#include <condition_variable>
#include <mutex>

class WaitGroup {
public:
    WaitGroup() = default;
    WaitGroup(const WaitGroup&) = delete;
    WaitGroup& operator=(const WaitGroup&) = delete;

    void add(int count);
    void done();
    void wait() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable zero_;
    int count_ = 0;
};
