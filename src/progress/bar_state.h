#pragma once
// The state of one bar: its count and total and whether it is complete or has ended. The
// operations of every task meet here under one small lock; drawing happens elsewhere, from
// snapshots.
#include <cstdint>
#include <memory>
#include <mutex>

#include "progress/progress_bar.h"
#include "progress/redraw_wakeup.h"

enum class AbortKind { none, drop, keep };

struct BarProgress {
    std::int64_t total = 0;
    std::int64_t count = 0;
    bool complete = false;
    AbortKind aborted = AbortKind::none;
};

class BarState final : public ProgressBar {
public:
    BarState(std::int64_t total, std::shared_ptr<RedrawWakeup> wakeup);

    void setTotal(std::int64_t total, bool complete) override;
    void increment(std::int64_t n) override;
    // With `drop` off, a bar that is complete already is left to finish its completion
    // (it shows its completed form and ends); any other bar ends where it stands.
    void abort(bool drop) override;

    BarProgress progress() const;
    // Ends the bar for the display (after completing, at the end of the stop context, or
    // when its line can never be shown); later operations are ignored.
    void end();

private:
    // Marks the bar complete at its total; the caller holds the lock.
    bool completeLocked();

    const std::shared_ptr<RedrawWakeup> wakeup_;
    mutable std::mutex mutex_;
    std::int64_t total_;
    std::int64_t count_ = 0;
    bool complete_ = false;
    bool ended_ = false;
    AbortKind aborted_ = AbortKind::none;
};
