/*
 * Keeps one bar's count, total and completion under a single mutex, so tasks can change them while
 * the display takes snapshots. The methods that raise the wakeup do so only after releasing the
 * lock.
 */
#include "progress/bar_state.h"

BarState::BarState(std::int64_t total, std::shared_ptr<RedrawWakeup> wakeup)
    : wakeup_(std::move(wakeup)), total_(total) {}

bool BarState::completeLocked() {
    count_ = total_;
    if (complete_) return false;
    complete_ = true;
    return true;
}

void BarState::setTotal(std::int64_t total, bool complete) {
    bool completedNow = false;
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        // A total of zero or less is replaced by the count so far: after 300 counted, setTotal(0,
        // true) completes the bar at 300 of 300.
        total_ = total > 0 ? total : count_;
        if (complete && !complete_) completedNow = completeLocked();
    }
    // A completing bar is redrawn back to back, starting at once.
    if (completedNow) wakeup_->raise();
}

void BarState::increment(std::int64_t n) {
    bool completedNow = false;
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        count_ += n;
        // Counting alone cannot complete a bar whose total is zero or less. An overshoot, say 12
        // of 10, is cut back to 10 by completeLocked.
        if (total_ > 0 && count_ >= total_) completedNow = completeLocked();
    }
    if (completedNow) wakeup_->raise();
}

void BarState::abort(bool drop) {
    {
        std::lock_guard lock(mutex_);
        if (ended_ || (!drop && complete_)) return;
        ended_ = true;
        aborted_ = drop ? AbortKind::drop : AbortKind::keep;
    }
    // A display that waits for its bars to end may be done now.
    wakeup_->raise();
}

BarProgress BarState::progress() const {
    std::lock_guard lock(mutex_);
    return {total_, count_, complete_, aborted_};
}

void BarState::end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
}
