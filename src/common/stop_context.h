#pragma once
// The stop context ends at the first stop signal and stays ended. Every wait and pause
// that may outlast a stop signal goes through it, so that the signal cuts it short.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class StopContext {
public:
    StopContext() = default;
    StopContext(const StopContext&) = delete;
    StopContext& operator=(const StopContext&) = delete;

    // Ends the context; safe to call from any thread, any number of times.
    void stop();
    bool stopped() const { return stopped_.load(std::memory_order_acquire); }

    // Blocks until the context has ended.
    void wait() const;
    // Pauses for `duration`; returns false when the context ended first.
    bool sleepFor(std::chrono::steady_clock::duration duration) const;

private:
    friend class StopCallback;

    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
    mutable std::vector<const std::function<void()>*> callbacks_;
};

// Runs `onStop` once when the context ends, for as long as this object lives: at once, on
// the constructing thread, when the context has ended already, else on the thread that
// ends it. `onStop` must be short and must not use the context; the destructor waits for
// a call in progress, so whatever `onStop` touches may be torn down right after it.
class StopCallback {
public:
    StopCallback(const StopContext& context, std::function<void()> onStop);
    StopCallback(const StopCallback&) = delete;
    StopCallback& operator=(const StopCallback&) = delete;
    ~StopCallback();

private:
    const StopContext& context_;
    const std::function<void()> onStop_;
};
