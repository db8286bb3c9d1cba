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
#include "console/console_text.h"
#include "console/terminal.h"
#include "progress/bar_board.h"
#include "progress/display_clock.h"
#include "progress/field.h"
#include "progress/progress_bar.h"
#include "progress/redraw_wakeup.h"

struct BarOptions {
    // Once the bar has ended after completing, its line is no longer drawn.
    bool removeOnComplete = false;
    // Stands in place of the drawing in the completed form.
    std::optional<std::string> onCompleteBarText;
    // The bar whose line this bar takes over once that bar has ended after completing;
    // until then this bar is parked (not drawn, though its operations count).
    std::shared_ptr<ProgressBar> parkBehind;
};

class ProgressDisplay final : public ConsoleTextSink {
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

    // Writes `text` (whole lines) above the bars: the block is taken back, the text
    // written and the last frame drawn again whole below it, in one write. Once the display
    // has stopped, the text simply follows the last frame.
    void print(std::string_view text) override;

    std::shared_ptr<ProgressBar> addBar(std::int64_t total, BarOptions options, std::vector<Field> prepend,
                                        std::vector<Field> append);

    // Returns when every bar has ended and the display has stopped; the last frame stays
    // on the console.
    void wait();
    // Draws one more frame at once, with every abort taken in, and stops the display: what
    // the console shows of the bars is final when it returns. The fatal stop uses it, so
    // that the bars it aborted are gone before its message is written, and before a run
    // that exits when done ends the process.
    void drawLastFrame();

private:
    void run(DisplayTime nextRedraw);
    int terminalWidth() const;
    void write(const Frame& frame, int width);
    void stopRedrawing();

    const StopContext& ctx_;
    const int barWidth_;
    const std::chrono::milliseconds refreshPeriod_;
    Terminal& terminal_;
    const DisplayClock& clock_;
    const std::shared_ptr<RedrawWakeup> wakeup_ = std::make_shared<RedrawWakeup>();

    std::mutex boardMutex_;
    BarBoard board_;
    // What the console shows of the display: the last frame and the screen rows it took.
    std::mutex consoleMutex_;
    std::string shownFrame_;
    int shownRows_ = 0;
    // Set when the display draws on standard output: console text then goes through it.
    bool routesStandardOutput_ = false;

    std::mutex joinMutex_;
    std::thread redrawThread_;
    StopCallback stopWakes_;
};
