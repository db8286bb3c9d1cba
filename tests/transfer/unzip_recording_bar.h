#pragma once
// A progress bar that records what the extraction did to it, and for each increment
// whether the bins-ready signal had been given by then and how many files the process
// had open (where the system tells).
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "common/one_shot_signal.h"
#include "progress/progress_bar.h"
#include "support/open_files.h"

class RecordingBar final : public ProgressBar {
public:
    explicit RecordingBar(const OneShotSignal& binReady) : binReady_(binReady) {}

    void setTotal(std::int64_t total, bool complete) override {
        std::lock_guard lock(mutex_);
        totals_.push_back(total);
        completeFlags_.push_back(complete);
    }
    void increment(std::int64_t n) override {
        std::lock_guard lock(mutex_);
        increments_.push_back(n);
        signalGivenAtIncrement_.push_back(binReady_.given());
        openFilesAtIncrement_.push_back(openFileCount());
    }
    void abort(bool) override {}

    std::vector<std::int64_t> totals() const {
        std::lock_guard lock(mutex_);
        return totals_;
    }
    std::vector<bool> completeFlags() const {
        std::lock_guard lock(mutex_);
        return completeFlags_;
    }
    std::vector<std::int64_t> increments() const {
        std::lock_guard lock(mutex_);
        return increments_;
    }
    std::vector<bool> signalGivenAtIncrement() const {
        std::lock_guard lock(mutex_);
        return signalGivenAtIncrement_;
    }
    std::vector<std::optional<long>> openFilesAtIncrement() const {
        std::lock_guard lock(mutex_);
        return openFilesAtIncrement_;
    }

private:
    const OneShotSignal& binReady_;
    mutable std::mutex mutex_;
    std::vector<std::int64_t> totals_;
    std::vector<bool> completeFlags_;
    std::vector<std::int64_t> increments_;
    std::vector<bool> signalGivenAtIncrement_;
    std::vector<std::optional<long>> openFilesAtIncrement_;
};
