#include "common/stop_context.h"

void StopContext::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_.store(true, std::memory_order_release);
    }
    ended_.notify_all();
}

void StopContext::wait() const {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return stopped(); });
}

bool StopContext::sleepFor(std::chrono::steady_clock::duration duration) const {
    std::unique_lock lock(mutex_);
    return !ended_.wait_for(lock, duration, [this] { return stopped(); });
}
