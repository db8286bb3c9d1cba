/*
 * Keeps the bars of a progress display and turns their state into frames. Bars enter through add,
 * either shown at once or parked behind another bar, and nextFrame moves each through its phases
 * while gathering the lines to draw. A bar that completes hands its line to the first one parked
 * behind it, while one that ends incomplete takes those parked behind it along. Bars refer to each
 * other by index into entries_, so entries must not be erased or reordered.
 */
#include "progress/bar_board.h"

#include <algorithm>

std::optional<std::size_t> BarBoard::indexOf(const ProgressBar* bar) const {
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (entries_[index].bar.get() == bar) return index;
    }
    return std::nullopt;
}

// A bar is parked only while the one it names has not ended. If that bar has already completed, or
// is not on the board, the new one gets a line of its own at the position after all earlier
// entries.
void BarBoard::add(std::shared_ptr<BarState> bar, BarStyle style, bool removeOnComplete,
                   const ProgressBar* runningBar) {
    Entry entry;
    entry.bar = std::move(bar);
    entry.style = std::move(style);
    entry.removeOnComplete = removeOnComplete;
    entry.position = static_cast<int>(entries_.size());
    const std::optional<std::size_t> running = indexOf(runningBar);
    // A closed board and a running bar that ended incomplete are two reasons for one phase.
    if (closed_) {  // NOLINT(bugprone-branch-clone)
        entry.phase = Phase::gone;
    } else if (running && !hasEnded(entries_[*running].phase)) {
        entry.phase = Phase::parked;
        entry.parkedBehind = running;
    } else if (running && !entries_[*running].completed) {
        entry.phase = Phase::gone;
    }
    if (entry.phase == Phase::gone) entry.bar->end();
    entries_.push_back(std::move(entry));
}

// Ends a bar short of completion, and with it the whole chain parked behind it. The phase is
// changed before the recursion, so no entry is visited twice.
void BarBoard::endUncompleted(std::size_t index, DisplayTime now) {
    Entry& entry = entries_[index];
    entry.bar->end();
    const BarProgress progress = entry.bar->progress();
    // A parked bar has had no line yet, so there is nothing to leave frozen on the screen.
    if (entry.phase == Phase::parked || progress.aborted == AbortKind::drop) {
        entry.phase = Phase::gone;
    } else {
        entry.phase = Phase::frozen;
        // A bar that was never drawn has no look, yet nextFrame reads one for each frozen bar.
        if (!entry.lastLook) entry.lastLook = BarLook{progress.count, progress.total, BarForm::running, now};
    }
    for (std::size_t behind = 0; behind < entries_.size(); ++behind) {
        if (entries_[behind].phase == Phase::parked && entries_[behind].parkedBehind == index) {
            endUncompleted(behind, now);
        }
    }
}

void BarBoard::takeInAborts(DisplayTime now) {
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        // Ending one bar may also end later entries parked behind it; the phase check then passes
        // over those.
        if (!hasEnded(entries_[index].phase) && entries_[index].bar->progress().aborted != AbortKind::none) {
            endUncompleted(index, now);
        }
    }
}

void BarBoard::freezeAll(DisplayTime now) {
    closed_ = true;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (!hasEnded(entries_[index].phase)) endUncompleted(index, now);
    }
}

// Unlike freezeAll, this leaves the phases alone, so allEnded does not change through it.
void BarBoard::close() {
    closed_ = true;
    for (Entry& entry : entries_) entry.bar->end();
}

void BarBoard::endAfterCompleting(std::size_t index) {
    Entry& entry = entries_[index];
    entry.bar->end();
    entry.completed = true;
    entry.phase = entry.removeOnComplete ? Phase::gone : Phase::kept;

    // The first bar parked behind it takes its line; any others now wait for that one.
    std::optional<std::size_t> successor;
    for (std::size_t behind = 0; behind < entries_.size(); ++behind) {
        Entry& parked = entries_[behind];
        if (parked.phase != Phase::parked || parked.parkedBehind != index) continue;
        if (!successor) {
            successor = behind;
            parked.phase = Phase::running;
            parked.position = entry.position;
            parked.parkedBehind.reset();
            entry.phase = Phase::gone;
        } else {
            parked.parkedBehind = successor;
        }
    }
}

// Completion takes two frames: the first shows the bar full in its running form, the second in its
// completed form. Only the frame after that can show a successor on the line.
Frame BarBoard::nextFrame(DisplayTime now, int terminalWidth) {
    takeInAborts(now);

    std::vector<std::size_t> shown;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        const Phase phase = entries_[index].phase;
        // Kept and frozen bars are drawn again in every frame from their last look.
        if (phase != Phase::parked && phase != Phase::gone) shown.push_back(index);
    }
    // A successor sits later in entries_ than its inherited line, so index order is not screen
    // order.
    std::stable_sort(shown.begin(), shown.end(),
                     [this](std::size_t a, std::size_t b) { return entries_[a].position < entries_[b].position; });

    std::vector<LineInput> lines;
    std::vector<std::size_t> endingAfterFrame;
    for (const std::size_t index : shown) {
        Entry& entry = entries_[index];
        if (entry.phase == Phase::running) {
            const BarProgress progress = entry.bar->progress();
            entry.lastLook = BarLook{progress.count, progress.total, BarForm::running, now};
            if (progress.complete) entry.phase = Phase::drawnFull;
        } else if (entry.phase == Phase::drawnFull) {
            // The completed form keeps the texts of the frame at full.
            entry.lastLook->form = BarForm::completed;
            endingAfterFrame.push_back(index);
        }
        // The line points at the entry's style, so entries_ must not grow before renderFrame is
        // done.
        lines.push_back({&entry.style, *entry.lastLook});
    }
    Frame frame{renderFrame(lines, terminalWidth, barWidth_), static_cast<int>(lines.size())};
    // This waits until the frame is rendered, as it may give the line to a successor.
    for (const std::size_t index : endingAfterFrame) endAfterCompleting(index);
    return frame;
}

// True while a bar still needs a frame to finish: it is full but not yet drawn so, or its
// completed form is still to come. Parked bars do not count.
bool BarBoard::completing() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& entry) {
        return entry.phase == Phase::drawnFull || (entry.phase == Phase::running && entry.bar->progress().complete);
    });
}

// An empty board counts as ended.
bool BarBoard::allEnded() const {
    return std::all_of(entries_.begin(), entries_.end(), [](const Entry& entry) { return hasEnded(entry.phase); });
}
