// The course of lines from frame to frame, stepped by hand: no thread, no real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "progress/bar_board.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The brackets take two of the six columns, so each cell stands for a quarter of the total.
constexpr int barWidth = 6;  // "[" four cells "]"

struct Look {
    bool removeOnComplete;
    // No value keeps the drawn bar on completion; a value, even an empty one, takes its place.
    std::optional<std::string> onCompleteBarText;
    bool showsElapsed;
};
const Look plain{false, std::nullopt, false};
const Look removedOnComplete{true, std::nullopt, false};
const Look emptyBarText{false, "", false};
const Look timed{false, std::nullopt, true};
const Look okBarText{false, "ok", false};
const Look timedEmptyBarText{false, "", true};

class BarBoardTest : public testing::Test {
protected:
    // A line "<label> [<cells>] <percentage>", or "<label> <elapsed> ..." with the elapsed
    // field; "<label>" becomes "<label>!" in the completed form.
    std::shared_ptr<BarState> add(const std::string& label, std::int64_t total, const Look& look = plain,
                                  const std::shared_ptr<BarState>& runningBar = nullptr) {
        auto bar = std::make_shared<BarState>(total, wakeup_);
        std::vector<Field> prepend{onComplete(nameField(label, Alignment::none), label + "!")};
        if (look.showsElapsed) {
            prepend.push_back(nameField(" ", Alignment::none));
            prepend.push_back(elapsedField(Alignment::none));
        }
        // now_ is the time the bar's elapsed field counts from, whether or not it is shown yet.
        // With a running bar given, the new one stays parked until that bar's line is free.
        board_.add(bar, BarStyle{prepend, {percentageField(Alignment::none)}, look.onCompleteBarText, now_},
                   look.removeOnComplete, runningBar.get());
        return bar;
    }

    // Each call moves the board on: a completed bar needs one frame at full and one in its
    // completed form, so the number of calls matters even where the result is dropped. Splitting
    // relies on a newline after every line, the last included.
    Lines frame() {
        const Frame frame = board_.nextFrame(now_, 64);
        Lines lines;
        std::string_view rest = frame.text;
        while (!rest.empty()) {
            lines.emplace_back(rest.substr(0, rest.find('\n')));
            rest.remove_prefix(rest.find('\n') + 1);
        }
        EXPECT_EQ(static_cast<int>(lines.size()), frame.lines);
        return lines;
    }

    std::shared_ptr<RedrawWakeup> wakeup_ = std::make_shared<RedrawWakeup>();
    BarBoard board_{barWidth};
    DisplayTime now_ = DisplayTime{} + 1h;
};

TEST_F(BarBoardTest, CompletingBarShowsFullThenCompletedThenHandsItsLineOn) {
    const auto download = add("a", 4, removedOnComplete);
    const auto extraction = add("b", 10, timedEmptyBarText, download);
    const auto other = add("c", 4);
    now_ += 7s;
    // b is parked behind a and has no line yet.
    EXPECT_EQ(frame(), (Lines{"a [----] 0 %", "c [----] 0 %"}));

    download->increment(3);
    EXPECT_FALSE(board_.completing());
    EXPECT_EQ(frame(), (Lines{"a [==>-] 75 %", "c [----] 0 %"}));

    download->increment(1);
    // Completing stays true until both the full and the completed form have been drawn.
    EXPECT_TRUE(board_.completing());
    EXPECT_EQ(frame(), (Lines{"a [====] 100 %", "c [----] 0 %"}));
    EXPECT_TRUE(board_.completing());
    EXPECT_EQ(frame(), (Lines{"a! [====] 100 %", "c [----] 0 %"}));
    EXPECT_FALSE(board_.completing());

    // The extraction bar takes the first line; its elapsed time runs from its creation.
    now_ += 3s;
    extraction->increment(5);
    // Created 10 seconds ago, 7 of them parked; 5 of 10 fills two of the four cells, the second
    // drawn as the tip.
    EXPECT_EQ(frame(), (Lines{"b 10s [=>--] 50 %", "c [----] 0 %"}));
    EXPECT_FALSE(board_.allEnded());
}

TEST_F(BarBoardTest, AfterCompletingABarIsRemovedOrKeptInItsCompletedForm) {
    const struct {
        const char* name;
        const Look& look;
        Lines kept;
    } cases[] = {
        {"removed on complete", removedOnComplete, {}},
        {"kept with its drawing", plain, {"x! [====] 100 %"}},
        {"kept with a bar text", okBarText, {"x! ok 100 %"}},
    };
    for (const auto& c : cases) {
        board_ = BarBoard(barWidth);
        const auto bar = add("x", 2, c.look);
        bar->setTotal(0, false);
        // Completes the bar through its total alone: this call passes true, and the line then
        // shows 100 % with no increment.
        bar->setTotal(2, true);
        frame();  // at full
        frame();  // completed form
        EXPECT_TRUE(board_.allEnded()) << c.name;
        // Neither a later time nor a further frame may change what is left: no line, the drawn
        // bar, or the text in its place.
        now_ += 1s;
        EXPECT_EQ(frame(), c.kept) << c.name;
        EXPECT_EQ(frame(), c.kept) << c.name;
    }
}

TEST_F(BarBoardTest, ABarCompletedWhileParkedRunsItsSequenceOnceShown) {
    const auto first = add("a", 1, removedOnComplete);
    const auto second = add("b", 2, emptyBarText, first);
    second->increment(2);
    // Nothing to redraw back to back for a bar that is not drawn.
    EXPECT_FALSE(board_.completing());
    EXPECT_EQ(frame(), (Lines{"a [----] 0 %"}));

    first->increment(1);
    EXPECT_EQ(frame(), (Lines{"a [====] 100 %"}));
    EXPECT_EQ(frame(), (Lines{"a! [====] 100 %"}));
    // True again at once, because b takes over the line already complete and has its own two
    // frames to go.
    EXPECT_TRUE(board_.completing());
    EXPECT_EQ(frame(), (Lines{"b [====] 100 %"}));
    // The empty bar text leaves the spaces on both sides of it, hence two in a row.
    EXPECT_EQ(frame(), (Lines{"b!  100 %"}));
    EXPECT_TRUE(board_.allEnded());
}

TEST_F(BarBoardTest, TwoBarsParkedBehindOneTakeTheLineInTurn) {
    const auto first = add("a", 1, removedOnComplete);
    const auto second = add("b", 1, removedOnComplete, first);
    const auto third = add("c", 1, plain, first);
    first->increment(1);
    // One frame at full and one completed; only the third shows the next parked bar.
    frame();
    frame();
    EXPECT_EQ(frame(), (Lines{"b [----] 0 %"}));
    second->increment(1);
    frame();
    frame();
    EXPECT_EQ(frame(), (Lines{"c [----] 0 %"}));
}

TEST_F(BarBoardTest, DroppedBarIsGoneFromTheNextFrameAndItsParkedBarNeverShows) {
    const auto download = add("a", 4, removedOnComplete);
    const auto extraction = add("b", 1, plain, download);
    const auto other = add("c", 4);
    EXPECT_EQ(frame().size(), 2U);
    download->abort(true);
    board_.takeInAborts(now_);
    EXPECT_EQ(frame(), (Lines{"c [----] 0 %"}));

    // The parked bar has ended too: its operations are ignored and it holds nobody up.
    extraction->increment(1);
    EXPECT_FALSE(extraction->progress().complete);
    other->abort(true);
    // Taking in the abort is enough for allEnded, with no frame drawn in between.
    board_.takeInAborts(now_);
    EXPECT_TRUE(board_.allEnded());
    EXPECT_EQ(frame(), Lines{});
}

TEST_F(BarBoardTest, KeptAbortFreezesTheLastLookAndNeverShowsTheParkedBar) {
    const auto running = add("a", 4, timed);
    const auto parked = add("b", 1, plain, running);
    running->increment(1);
    now_ += 2s;
    EXPECT_EQ(frame(), (Lines{"a 2s [>---] 25 %"}));
    // This step is never drawn: the frozen line keeps the 25 % and 2s of the last frame, not the
    // count of 2 reached before the abort.
    running->increment(1);
    running->abort(false);
    now_ += 5s;
    EXPECT_EQ(frame(), (Lines{"a 2s [>---] 25 %"}));
    EXPECT_TRUE(board_.allEnded());
    now_ += 5s;
    EXPECT_EQ(frame(), (Lines{"a 2s [>---] 25 %"}));
}

TEST_F(BarBoardTest, EndOfTheStopContextFreezesEveryBar) {
    const auto shown = add("a", 4, timed);
    const auto parked = add("b", 1, plain, shown);
    const auto completing = add("c", 2);
    shown->increment(1);
    now_ += 1s;
    frame();
    completing->increment(2);
    EXPECT_EQ(frame(), (Lines{"a 1s [>---] 25 %", "c [====] 100 %"}));

    shown->increment(1);
    now_ += 1s;
    // c has been drawn at full but not completed, so the freeze holds it there and c! never
    // appears; a stays at 25 % and 1s despite its second step.
    board_.freezeAll(now_);
    EXPECT_TRUE(board_.allEnded());
    EXPECT_FALSE(board_.completing());
    // Later operations, and bars added later, change nothing.
    shown->increment(2);
    parked->increment(1);
    const auto late = add("d", 1);
    EXPECT_EQ(late->progress().count, 0);
    late->increment(1);
    EXPECT_FALSE(late->progress().complete);
    now_ += 9s;
    EXPECT_EQ(frame(), (Lines{"a 1s [>---] 25 %", "c [====] 100 %"}));
}

TEST_F(BarBoardTest, ParkedBehindAnEndedBarShowsOnlyIfThatBarCompleted) {
    const auto completed = add("a", 1, removedOnComplete);
    completed->increment(1);
    frame();
    frame();
    const auto aborted = add("b", 1);
    aborted->abort(true);
    board_.takeInAborts(now_);

    // Both running bars ended before these were added. a completed, so c gets a line at once; b
    // was aborted, so d ends with it and its increment is ignored.
    const auto afterCompleted = add("c", 1, plain, completed);
    const auto afterAborted = add("d", 1, plain, aborted);
    EXPECT_EQ(frame(), (Lines{"c [----] 0 %"}));
    afterAborted->increment(1);
    EXPECT_FALSE(afterAborted->progress().complete);
}

}  // namespace
