#pragma once
// The console progress display: a block of one-line bars redrawn in place every refresh
// period, and back to back while a bar completes, by a redraw thread of its own.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/stop_context.h"
#include "progress/bar_board.h"
#include "progress/display_clock.h"
#include "progress/field.h"
#include "progress/progress_bar.h"
#include "progress/redraw_wakeup.h"
#include "progress/terminal.h"

struct BarOptions {
    // Once the bar has ended after completing, its line is no longer drawn.
    bool removeOnComplete = false;
    // Stands in place of the drawing in the completed form.
    std::optional<std::string> onCompleteBarText;
    // The bar whose line this bar takes over once that bar has ended after completing;
    // until then this bar is parked (not drawn, though its operations count).
    std::shared_ptr<ProgressBar> parkBehind;
};

class ProgressDisplay {
public:
    // Writes to standard output.
    ProgressDisplay(const StopContext& ctx, int barWidth, std::chrono::milliseconds refreshPeriod);
    // Writes to `terminal` and takes the time from `clock`; both must outlive the display.
    ProgressDisplay(const StopContext& ctx, int barWidth, std::chrono::milliseconds refreshPeriod, Terminal& terminal,
                    const DisplayClock& clock);
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
    // Stops redrawing at once and ends every bar.
    ~ProgressDisplay();

    std::shared_ptr<ProgressBar> addBar(std::int64_t total, BarOptions options, std::vector<Field> prepend,
                                        std::vector<Field> append);

    // Returns when every bar has ended and the display has stopped; the last frame stays
    // on the console.
    void wait();

private:
    void run(DisplayTime nextRedraw);
    int terminalWidth() const;
    void write(const Frame& frame);
    void stopRedrawing();

    const StopContext& ctx_;
    const int barWidth_;
    const std::chrono::milliseconds refreshPeriod_;
    Terminal& terminal_;
    const DisplayClock& clock_;
    const std::shared_ptr<RedrawWakeup> wakeup_ = std::make_shared<RedrawWakeup>();

    std::mutex boardMutex_;
    BarBoard board_;
    int previousLines_ = 0;  // the redraw thread's own

    std::mutex joinMutex_;
    std::thread redrawThread_;
    StopCallback stopWakes_;
};
