#pragma once
// A progress bar that keeps what it was told, for tests of code that drives a bar; safe
// to share between tasks. It follows the display's rules for totals and completion.
#include <cstdint>
#include <mutex>
#include <vector>

#include "progress/progress_bar.h"

class CountingBar final : public ProgressBar {
public:
    void setTotal(std::int64_t newTotal, bool completeNow) override {
        std::lock_guard lock(mutex_);
        totalsSet_.push_back(newTotal);
        total_ = newTotal > 0 ? newTotal : count_;
        if (completeNow) complete_ = true;
    }
    void increment(std::int64_t n) override {
        std::lock_guard lock(mutex_);
        count_ += n;
        if (total_ > 0 && count_ >= total_) complete_ = true;
    }
    void abort(bool) override {
        std::lock_guard lock(mutex_);
        aborted_ = true;
    }

    // Back to a new bar's state, for the next case of a table.
    void reset() {
        std::lock_guard lock(mutex_);
        total_ = count_ = 0;
        complete_ = aborted_ = false;
        totalsSet_.clear();
    }

    std::int64_t total() const {
        std::lock_guard lock(mutex_);
        return total_;
    }
    std::int64_t count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    bool complete() const {
        std::lock_guard lock(mutex_);
        return complete_;
    }
    bool aborted() const {
        std::lock_guard lock(mutex_);
        return aborted_;
    }
    // Every total given to setTotal, in order.
    std::vector<std::int64_t> totalsSet() const {
        std::lock_guard lock(mutex_);
        return totalsSet_;
    }

private:
    mutable std::mutex mutex_;
    std::int64_t total_ = 0;
    std::int64_t count_ = 0;
    bool complete_ = false;
    bool aborted_ = false;
    std::vector<std::int64_t> totalsSet_;
};
