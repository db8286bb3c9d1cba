#pragma once
// The bars of one display and the course of each line from frame to frame: which bars are
// shown and in what order, the completion sequence (one frame at full, one in the completed
// form, then the bar ends and a bar parked behind it takes its line), aborts and the end of
// the stop context. No thread and no lock of its own: the display serialises the calls,
// and a test can step through frames with any clock and width it likes.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "progress/bar_state.h"
#include "progress/frame_render.h"

struct Frame {
    std::string text;  // the lines, each ending in a line feed
    int lines = 0;
};

class BarBoard {
public:
    explicit BarBoard(int barWidth) : barWidth_(barWidth) {}

    // Adds `bar` at the next position. It is parked behind `runningBar` when that is a bar
    // of this board that has not ended yet, and shown at once otherwise; behind a bar that
    // ended without completing, it can never be shown and ends at once.
    void add(std::shared_ptr<BarState> bar, BarStyle style, bool removeOnComplete, const ProgressBar* runningBar);

    // Takes in the aborts since the last call. Bars parked behind an aborted bar end too.
    void takeInAborts(DisplayTime now);
    // Ends every bar in the look of its last frame (the stop context has ended); later
    // bars end as they are added.
    void freezeAll(DisplayTime now);
    // Ends every bar without a further frame (the display is going away).
    void close();

    // The next frame, for a terminal `terminalWidth` columns wide, taken at `now`. The
    // endings due after the frame are carried out before it returns.
    Frame nextFrame(DisplayTime now, int terminalWidth);

    // True while a shown bar is going through its completion sequence.
    bool completing() const;
    bool allEnded() const;

private:
    enum class Phase {
        parked,     // waits for its running bar to end after completing
        running,    // drawn in the running form
        drawnFull,  // complete, drawn once at full; next comes the completed form
        kept,       // ended after completing, drawn in the completed form
        frozen,     // ended without completing, drawn in its last look
        gone,       // ended, never drawn again
    };

    struct Entry {
        std::shared_ptr<BarState> bar;
        BarStyle style;
        bool removeOnComplete = false;
        int position = 0;
        Phase phase = Phase::running;
        std::optional<std::size_t> parkedBehind;  // index of the running bar
        bool completed = false;                   // ended by completing
        std::optional<BarLook> lastLook;          // what the last frame drew
    };

    static bool hasEnded(Phase phase) { return phase == Phase::kept || phase == Phase::frozen || phase == Phase::gone; }
    std::optional<std::size_t> indexOf(const ProgressBar* bar) const;
    // Ends entry `index`, which did not complete, as its aborts and the stop context say,
    // with every bar parked behind it.
    void endUncompleted(std::size_t index, DisplayTime now);
    void endAfterCompleting(std::size_t index);

    int barWidth_;
    bool closed_ = false;
    std::vector<Entry> entries_;
};
