// The display with its redraw thread, driven by a hand-moved clock and a recording
// terminal: the install's bars as the console shows them, frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chunk_reader.h"
#include "fake_terminal.h"
#include "manual_clock.h"
#include "progress/display.h"
#include "progress/install_bars.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

constexpr int barWidth = 64;
constexpr std::chrono::milliseconds refreshPeriod{480};
// Moves the cursor up two rows and erases from there to the end of the screen, which removes a
// block of two bar lines.
const std::string takeBackTwo = "\x1b[2A\x1b[J";
const std::string takeBackOne = "\x1b[1A\x1b[J";

std::string cells(char cell, int n) { return std::string(static_cast<std::size_t>(n), cell); }

struct InstallBars {
    std::shared_ptr<ProgressBar> fileBar1, fileBar2, sqlBar1, sqlBar2;
};

class DisplayTest : public testing::Test {
protected:
    // The bars of an install, made as the transfer stage makes them.
    InstallBars start(bool mobile, FakeTerminal& terminal) {
        // Replacing the display destroys an earlier one first, so a test can call this repeatedly.
        display_.emplace(ctx_, barWidth, refreshPeriod, terminal, clock_);
        InstallBars bars;
        bars.fileBar1 = initFile(*display_);
        // The second bar is given the first because it waits to take over the same line once the
        // first completes.
        bars.fileBar2 = updateFile(*display_, bars.fileBar1);
        if (mobile) {
            bars.sqlBar1 = initSQL(*display_);
            bars.sqlBar2 = updateSQL(*display_, bars.sqlBar1);
        }
        return bars;
    }
    InstallBars start(bool mobile) { return start(mobile, terminal_); }

    // The lines of frame `number` (from 1), once it has been written.
    Lines frame(std::size_t number) { return linesOf(terminal_.awaitBlocks(number).at(number - 1)); }

    void expectWaitReturns() {
        // wait() runs on another thread so that a hang becomes a test failure after 10 seconds.
        // Stopping the context then lets wait() return; without that, the future's destructor
        // would block until the task ended.
        auto waited = std::async(std::launch::async, [this] { display_->wait(); });
        if (waited.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "wait did not return";
            ctx_.stop();
        }
    }

    // Members are destroyed in reverse order, so the display goes first, while the context, clock
    // and terminal it was built with still exist. Keep display_ last.
    StopContext ctx_;
    ManualClock clock_;
    FakeTerminal terminal_;
    std::optional<ProgressDisplay> display_;
};

TEST_F(DisplayTest, DrawingsOfBothLinesStartInColumn25) {
    start(true);
    clock_.advance(65s);
    const std::vector<std::string> blocks = terminal_.awaitBlocks(1);
    EXPECT_FALSE(blocks[0].starts_with("\x1b")) << "the first frame has nothing to take back";
    EXPECT_EQ(linesOf(blocks[0]), (Lines{"Files: downloading 1m5s [" + cells('-', 29) + "] 0.00 b/s",
                                         "SQL:   waiting          [" + cells('-', 34) + "] 0 %"}));
}

TEST_F(DisplayTest, TerminalWidthNarrowsTheDrawing) {
    const std::string left = "Files: downloading 1m5s ";
    const struct {
        bool console;
        std::optional<int> columns;
        std::string line;
    } cases[] = {
        {false, 100, left + "[" + cells('=', 12) + ">" + cells('-', 14) + "] 512.00 b/s"},  // not a console: 64
        {true, std::nullopt, left + "[" + cells('=', 12) + ">" + cells('-', 14) + "] 512.00 b/s"},
        {true, 100, left + "[" + cells('=', 30) + ">" + cells('-', 31) + "] 512.00 b/s"},
        {true, 40, left + "[>--] 512.00 b/s"},
        {true, 38, left + " 512.00 b/s"},
    };
    // Half of 66560 bytes in 65 s is 512 bytes a second. At 40 columns the drawing gets 40 - 24 -
    // 11 = 5, brackets included; at 38 it would get 3, too few to draw, and only the blanks around
    // it remain.
    for (const auto& c : cases) {
        FakeTerminal terminal(c.console, c.columns);
        const InstallBars bars = start(false, terminal);
        bars.fileBar1->setTotal(66560, false);
        bars.fileBar1->increment(33280);
        // The total and count are set before the clock moves, since the first frame is the one
        // compared.
        clock_.advance(65s);
        EXPECT_EQ(linesOf(terminal.awaitBlocks(1)[0]), Lines{c.line}) << c.console << " " << c.columns.value_or(0);
        // The display draws on a terminal local to this pass, so it must end before that terminal
        // does.
        display_.reset();
    }
}

TEST_F(DisplayTest, LocalArchiveCompletesTheDownloadBarAndTheExtractionBarTakesItsLine) {
    const InstallBars bars = start(true);
    clock_.advance(5s);
    // Waiting for the first frame here keeps the increment out of it and fixes the numbers of the
    // frames that follow.
    frame(1);

    // One increment completes this bar. Frames 2 and 3 then arrive though the clock stands still,
    // and both show the full drawing before the line changes hands.
    bars.fileBar1->increment(1);
    const Lines atFull{"Files: downloading 5s [" + cells('=', 31) + "] 0.00 b/s",
                       "SQL:   waiting        [" + cells('-', 36) + "] 0 %"};
    EXPECT_EQ(frame(2), atFull);
    EXPECT_EQ(frame(3), atFull) << "the download bar has no texts of its own when completed";

    clock_.advance(2s);
    const std::vector<std::string> blocks = terminal_.awaitBlocks(4);
    EXPECT_TRUE(blocks[3].starts_with(takeBackTwo));
    // Elapsed since the extraction bar was made, at the start of the install.
    EXPECT_EQ(linesOf(blocks[3]), (Lines{"Files: extracting 7s [" + cells('-', 37) + "] 0 %",
                                         "SQL:   waiting       [" + cells('-', 37) + "] 0 %"}));
}

TEST_F(DisplayTest, WithoutSqlBarsTheFileLineAloneSetsTheColumns) {
    const InstallBars bars = start(false);
    clock_.advance(3s);
    EXPECT_EQ(frame(1), Lines{"Files: downloading 3s [" + cells('-', 31) + "] 0.00 b/s"});
    bars.fileBar1->increment(1);
    // Both frames of the completed download bar must be written before the extraction bar changes,
    // otherwise block 4 would not be its first frame.
    frame(3);
    bars.fileBar2->setTotal(8, false);
    bars.fileBar2->increment(3);
    clock_.advance(1s);
    const std::vector<std::string> blocks = terminal_.awaitBlocks(4);
    EXPECT_TRUE(blocks[3].starts_with(takeBackOne));
    // 3 of 8 is 37.5 %, shown as 38 %. The drawing has 36 cells, and 36 * 3 / 8 = 13.5 is cut to
    // 13: twelve filled and the head.
    EXPECT_EQ(linesOf(blocks[3]), Lines{"Files: extracting 4s [" + cells('=', 12) + ">" + cells('-', 23) + "] 38 %"});
}

TEST_F(DisplayTest, DownloadWithoutDeclaredLengthCompletesWithTheBytesReadAsTotal) {
    const InstallBars bars = start(false);
    bars.fileBar1->setTotal(-1, false);
    bool closed = false;
    auto body =
        bars.fileBar1->wrapReader(std::make_unique<ChunkReader>(std::vector<std::size_t>{1000, 2000}, false, closed));

    ASSERT_TRUE(readOnce(*body));
    clock_.advance(1s);
    // 1000 bytes in 1 s stay below 1024 and are shown in bytes; the second read makes 3000 bytes
    // in 2 s, or 1500 a second, shown as 1.46 KiB/s.
    EXPECT_EQ(frame(1), Lines{"Files: downloading 1s [" + cells('-', 28) + "] 1000.00 b/s"});
    ASSERT_TRUE(readOnce(*body));
    clock_.advance(1s);
    EXPECT_EQ(frame(2), Lines{"Files: downloading 2s [" + cells('-', 29) + "] 1.46 KiB/s"});

    // The read of 0 bytes turns the count of 3000 into the total. That fills the bar and brings
    // two more frames at an unchanged time.
    EXPECT_EQ(*readOnce(*body), 0U);
    EXPECT_EQ(frame(3), Lines{"Files: downloading 2s [" + cells('=', 29) + "] 1.46 KiB/s"});
    EXPECT_EQ(frame(4), Lines{"Files: downloading 2s [" + cells('=', 29) + "] 1.46 KiB/s"});
}

TEST_F(DisplayTest, FatalStopAbortsEveryBarAndTheNextFrameHasNoLine) {
    const InstallBars bars = start(true);
    clock_.advance(1s);
    EXPECT_EQ(frame(1).size(), 2U);
    for (const auto& bar : {bars.fileBar1, bars.fileBar2, bars.sqlBar1, bars.sqlBar2}) bar->abort(true);
    clock_.advance(refreshPeriod);
    // The block is the take-back sequence alone: the old lines are erased and nothing is drawn in
    // their place.
    EXPECT_EQ(terminal_.awaitBlocks(2)[1], takeBackTwo);

    // The parked bars never show, whatever happens to them.
    bars.fileBar2->increment(1);
    clock_.advance(refreshPeriod);
    expectWaitReturns();
    // Neither the increment nor the further refresh period has added a block.
    EXPECT_EQ(terminal_.blocks().size(), 2U);
}

TEST_F(DisplayTest, TheLastFrameTakesTheAbortedBarsAwayAtOnceAndStopsTheDisplay) {
    const InstallBars bars = start(true);
    clock_.advance(1s);
    EXPECT_EQ(frame(1).size(), 2U);
    for (const auto& bar : {bars.fileBar1, bars.fileBar2, bars.sqlBar1, bars.sqlBar2}) bar->abort(true);
    // No refresh period passes: the frame without the bars is on the console when it returns.
    display_->drawLastFrame();
    // blocks() is read without waiting, so this holds only if the frame was written before
    // drawLastFrame returned.
    ASSERT_EQ(terminal_.blocks().size(), 2U);
    EXPECT_EQ(terminal_.blocks()[1], takeBackTwo);
    display_->print("Error during install:\r\n");
    EXPECT_EQ(terminal_.blocks().at(2), "Error during install:\r\n") << "text follows where the bars were";
    clock_.advance(5s);
    display_->wait();
    EXPECT_EQ(terminal_.blocks().size(), 3U) << "the display has stopped";
}

TEST_F(DisplayTest, EndOfTheStopContextFreezesTheBarsAndReleasesWait) {
    const InstallBars bars = start(true);
    bars.fileBar1->setTotal(1000, false);
    bars.fileBar1->increment(250);
    clock_.advance(2s);
    const Lines last = frame(1);
    // Made after frame 1, so it must not show in later frames. With the next 250 the increments
    // add up to the full 1000, yet the line stays as it was at the stop.
    bars.fileBar1->increment(500);

    ctx_.stop();
    clock_.advance(5s);
    EXPECT_EQ(frame(2), last);
    bars.fileBar1->increment(250);
    bars.sqlBar1->increment(11);
    clock_.advance(5s);
    EXPECT_EQ(frame(3), last);
    expectWaitReturns();
}

TEST_F(DisplayTest, MobileInstallEndsWithBothLinesDone) {
    const InstallBars bars = start(true);
    clock_.advance(1s);
    bars.fileBar1->increment(1);
    bars.fileBar2->setTotal(40, false);
    // 2 + 9 make the 11 steps of the first SQL bar; the 11 load tasks and the index script make
    // the 12 of the second.
    bars.sqlBar1->increment(2);
    bars.sqlBar1->increment(9);
    // Eleven load tasks at once, then the index script.
    std::vector<std::thread> loads;
    for (int table = 0; table < 11; ++table) loads.emplace_back([&] { bars.sqlBar2->increment(1); });
    for (int entry = 0; entry < 40; ++entry) bars.fileBar2->increment(1);
    for (auto& load : loads) load.join();
    bars.sqlBar2->increment(1);

    expectWaitReturns();
    // The elapsed time, drawing and percentage are empty once done. The three blanks left are the
    // one that ends the activity column and the two around the drawing.
    EXPECT_EQ(linesOf(terminal_.blocks().back()), (Lines{"Files: done   ", "SQL:   done   "}));
}

TEST_F(DisplayTest, TextPrintedWhileTheBarsRunStaysAboveThemAndTheBlockIsDrawnWhole) {
    const InstallBars bars = start(true);
    clock_.advance(65s);
    const std::string firstFrame = terminal_.awaitBlocks(1)[0];

    display_->print("\n");
    display_->print("Zip found locally, starting install");
    clock_.advance(refreshPeriod);
    // Four blocks are the first frame, one block for each of the two prints, and the frame of the
    // next refresh period.
    const std::vector<std::string> blocks = terminal_.awaitBlocks(4);
    // Each text takes the block back and draws it again whole below itself, on a line of
    // its own; the next frame takes back the two bar lines only.
    EXPECT_EQ(blocks[1], takeBackTwo + "\n" + firstFrame);
    EXPECT_EQ(blocks[2], takeBackTwo + "Zip found locally, starting install\n" + firstFrame);
    EXPECT_TRUE(blocks[3].starts_with(takeBackTwo + "Files: ")) << blocks[3];

    bars.fileBar1->abort(true);
    bars.fileBar2->abort(true);
    bars.sqlBar1->abort(true);
    bars.sqlBar2->abort(true);
    expectWaitReturns();
    // Taken after wait() has returned, when no more frames come, so the index surely belongs to
    // the text printed next.
    const std::size_t written = terminal_.blocks().size();
    display_->print("after\n");
    EXPECT_EQ(terminal_.blocks().at(written), "after\n") << "once stopped, text follows the last frame";
}

TEST_F(DisplayTest, OnANarrowConsoleTheNextFrameTakesBackEveryRowTheLinesWrappedOnto) {
    constexpr int columns = 30;
    FakeTerminal narrow(true, columns);
    start(true, narrow);
    clock_.advance(65s);
    int rows = 0;
    for (const std::string& line : linesOf(narrow.awaitBlocks(1)[0])) {
        // Rounds up to whole rows. The file line has 24 + 1 + 8 = 33 characters and wraps onto 2
        // rows of 30, the SQL line has 28 and takes 1, so 3 rows must be taken back. Bytes equal
        // columns here because the lines are plain ASCII.
        rows += std::max(1, static_cast<int>((line.size() + columns - 1) / columns));
    }
    ASSERT_GT(rows, 2) << "the lines are meant to be wider than the console";
    clock_.advance(refreshPeriod);
    EXPECT_TRUE(narrow.awaitBlocks(2)[1].starts_with("\x1b[" + std::to_string(rows) + "A\x1b[J"));
    display_.reset();  // the display draws on `narrow` until it has stopped
}

TEST_F(DisplayTest, WaitWithoutBarsReturnsAndLaterBarsEndAtOnce) {
    display_.emplace(ctx_, barWidth, refreshPeriod, terminal_, clock_);
    expectWaitReturns();
    // A bar made after the display has ended can still be used, but it leads to no frame.
    const auto late = initFile(*display_);
    late->increment(1);
    display_->wait();
    EXPECT_TRUE(terminal_.blocks().empty());
}

}  // namespace
