/*
 * Lets one thread end a context that others wait on or attach callbacks to. One mutex covers the
 * flag's change and the callback list, so a callback is either listed in time for stop() to call
 * it or run by its own constructor.
 */
#include "common/stop_context.h"

void StopContext::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped()) return;
        // Set under the lock, or a waiter between its check and its sleep could miss the wake-up.
        stopped_.store(true, std::memory_order_release);
        // Under the lock, so that a callback being withdrawn is never called afterwards.
        for (const auto* callback : callbacks_) (*callback)();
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

StopCallback::StopCallback(const StopContext& context, std::function<void()> onStop)
    : context_(context), onStop_(std::move(onStop)) {
    std::lock_guard lock(context_.mutex_);
    if (context_.stopped()) {
        onStop_();
    } else {
        context_.callbacks_.push_back(&onStop_);
    }
}

StopCallback::~StopCallback() {
    std::lock_guard lock(context_.mutex_);
    std::erase(context_.callbacks_, &onStop_);
}
