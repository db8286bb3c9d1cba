#pragma once
// The stop context ends at the first stop signal and stays ended. Every wait and pause
// that may outlast a stop signal goes through it, so that the signal cuts it short.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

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
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable ended_;
};
