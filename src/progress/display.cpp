#include "progress/display.h"

#include "progress/bar_state.h"
#include "progress/text_width.h"

ProgressDisplay::ProgressDisplay(const StopContext& ctx, int barWidth, std::chrono::milliseconds refreshPeriod)
    : ProgressDisplay(ctx, barWidth, refreshPeriod, standardOutput(), steadyDisplayClock()) {
    routesStandardOutput_ = true;
    routeConsoleTextTo(this);
}

ProgressDisplay::ProgressDisplay(const StopContext& ctx, int barWidth, std::chrono::milliseconds refreshPeriod,
                                 Terminal& terminal, const DisplayClock& clock)
    : ctx_(ctx),
      barWidth_(barWidth),
      refreshPeriod_(refreshPeriod),
      terminal_(terminal),
      clock_(clock),
      board_(barWidth),
      redrawThread_([this, firstRedraw = clock.now() + refreshPeriod] { run(firstRedraw); }),
      stopWakes_(ctx, [wakeup = wakeup_] { wakeup->raise(); }) {}

ProgressDisplay::~ProgressDisplay() {
    wakeup_->requestShutdown();
    stopRedrawing();
}

std::shared_ptr<ProgressBar> ProgressDisplay::addBar(std::int64_t total, BarOptions options, std::vector<Field> prepend,
                                                     std::vector<Field> append) {
    auto bar = std::make_shared<BarState>(total, wakeup_);
    BarStyle style{std::move(prepend), std::move(append), std::move(options.onCompleteBarText), clock_.now()};
    std::lock_guard lock(boardMutex_);
    board_.add(bar, std::move(style), options.removeOnComplete, options.parkBehind.get());
    return bar;
}

void ProgressDisplay::wait() {
    wakeup_->requestWait();
    stopRedrawing();
}

void ProgressDisplay::drawLastFrame() {
    wakeup_->requestLastFrame();
    stopRedrawing();
}

void ProgressDisplay::print(std::string_view text) {
    std::lock_guard lock(consoleMutex_);
    std::string block(text);
    if (!shownFrame_.empty() && !block.empty() && !block.ends_with('\n')) block += '\n';
    block += shownFrame_;
    if (shownRows_ > 0 || !block.empty()) terminal_.writeInPlace(shownRows_, block);
}

void ProgressDisplay::stopRedrawing() {
    {
        std::lock_guard lock(joinMutex_);
        if (redrawThread_.joinable()) redrawThread_.join();
    }
    if (routesStandardOutput_) endConsoleTextRoute(this);
    {
        // The last frame stays where it is; later text follows it.
        std::lock_guard lock(consoleMutex_);
        shownFrame_.clear();
        shownRows_ = 0;
    }
    // Bars added from now on, or still running after a shutdown, can never be drawn.
    std::lock_guard lock(boardMutex_);
    board_.close();
}

int ProgressDisplay::terminalWidth() const {
    if (!terminal_.isConsole()) return barWidth_;
    return terminal_.columns().value_or(barWidth_);
}

void ProgressDisplay::write(const Frame& frame, int width) {
    std::lock_guard lock(consoleMutex_);
    const int rowsBack = shownRows_;
    // A line wider than the console wraps: the next frame takes back every row it took.
    shownRows_ = screenRows(frame.text, terminal_.isConsole() ? width : 0);
    shownFrame_ = frame.text;
    if (rowsBack > 0 || !frame.text.empty()) terminal_.writeInPlace(rowsBack, frame.text);
}

void ProgressDisplay::run(DisplayTime nextRedraw) {
    for (;;) {
        const RedrawWakeup::Requests requests = wakeup_->sleepUntil(clock_, nextRedraw);
        if (requests.shutdown) return;
        const int width = terminalWidth();
        const DisplayTime now = clock_.now();

        std::optional<Frame> frame;
        bool completing = false;
        bool allEnded = false;
        {
            std::lock_guard lock(boardMutex_);
            board_.takeInAborts(now);
            if (ctx_.stopped()) board_.freezeAll(now);
            // Once every bar has ended, wait stops the display without a further frame.
            if (requests.wait && !requests.lastFrame && board_.allEnded()) return;
            if (requests.lastFrame || now >= nextRedraw || board_.completing()) {
                frame = board_.nextFrame(now, width);
                nextRedraw = now + refreshPeriod_;
            }
            completing = board_.completing();
            allEnded = board_.allEnded();
        }
        if (frame) write(*frame, width);
        if (requests.lastFrame) return;
        // Back to back while a bar completes; and a waiter need not sit out a refresh
        // period once the last bar has ended.
        if (completing || (allEnded && wakeup_->waitRequested())) wakeup_->raise();
    }
}
