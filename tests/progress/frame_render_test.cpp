#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "progress/frame_render.h"

namespace {

using namespace std::chrono_literals;

constexpr auto trailingBlank = Alignment::alignedWithTrailingBlank;
constexpr int barWidth = 64;
const DisplayTime created{};

BarStyle downloadStyle() {
    return {
        {nameField("Files:", trailingBlank), nameField("downloading", trailingBlank), elapsedField(Alignment::aligned)},
        {averageSpeedField(Alignment::none)},
        std::nullopt,
        created};
}

std::string dashes(int n) { return std::string(static_cast<std::size_t>(n), '-'); }
std::string fills(int n) { return std::string(static_cast<std::size_t>(n), '='); }

TEST(BarDrawing, FillsCellsInProportionWithAHeadWhileRunning) {
    const struct {
        int width;
        std::int64_t count;
        std::int64_t total;
        std::string drawing;
    } cases[] = {
        {3, 1, 2, ""},  // below 4 columns nothing is drawn
        {-7, 1, 2, ""},
        {4, 0, 10, "[--]"},
        {4, 1, 2, "[>-]"},
        {4, 2, 2, "[==]"},
        {5, 1, 2, "[>--]"},
        {6, 3, 4, "[==>-]"},
        {12, 5, 10, "[====>-----]"},
        {12, 1, 100, "[----------]"},  // less than one cell
        {12, 10, 10, "[==========]"},  // full: no head
        {12, 15, 10, "[==========]"},  // never more cells than the drawing has
        {12, 10, 0, "[----------]"},   // no total: empty
        {12, 10, -1, "[----------]"},
        {12, 4'000'000'000'000'000'000, 8'000'000'000'000'000'000, "[====>-----]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(barDrawing(c.width, c.count, c.total), c.drawing) << c.width << " " << c.count << "/" << c.total;
    }
}

// A download line whose fields take P = 23 ("Files: downloading 1m5s ") and A = 10
// ("512.00 b/s") columns: half of the bytes at 512 bytes a second after 65 s.
TEST(RenderFrame, NarrowsTheDrawingToTheTerminal) {
    const BarStyle style = downloadStyle();
    const LineInput line{&style, {33280, 66560, BarForm::running, created + 65s}};
    const std::string left = "Files: downloading 1m5s ";  // the fields and the blank before the drawing
    const struct {
        int terminalWidth;
        std::string line;
    } cases[] = {
        {100, left + "[" + fills(30) + ">" + dashes(31) + "] 512.00 b/s\n"},  // W = 64
        {64, left + "[" + fills(12) + ">" + dashes(14) + "] 512.00 b/s\n"},   // W = 29
        {40, left + "[>--] 512.00 b/s\n"},                                    // W = 5
        {39, left + "[>-] 512.00 b/s\n"},                                     // W = 4
        {38, left + " 512.00 b/s\n"},                                         // W = 3: only the blanks
        {2, left + " 512.00 b/s\n"},
        {1, "Files: downloading 1m5s512.00 b/s\n"},  // no blanks below 2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(renderFrame({&line, 1}, c.terminalWidth, barWidth), c.line) << "T = " << c.terminalWidth;
    }
}

TEST(RenderFrame, AlignsColumnsByCharactersAcrossTheLinesOfTheFrame) {
    // A label of 6 characters in 8 bytes and a name field standing in for an elapsed text.
    const BarStyle first{{nameField("Gr\xc3\xb6\xc3\x9f"
                                    "e:",
                                    trailingBlank),
                          elapsedField(Alignment::aligned)},
                         {percentageField(Alignment::none)},
                         std::nullopt,
                         created};
    const BarStyle second{{nameField("SQL:", trailingBlank), nameField("", Alignment::aligned)},
                          {percentageField(Alignment::none)},
                          std::nullopt,
                          created};
    const LineInput lines[] = {{&first, {1, 4, BarForm::running, created + 3725s}},
                               {&second, {0, 11, BarForm::running, created + 3725s}}};
    const std::string frame = renderFrame(lines, 30, barWidth);
    // Column 1 is 7 wide ("Größe:" plus one), column 2 is 6 wide ("1h2m5s").
    EXPECT_EQ(frame,
              "Gr\xc3\xb6\xc3\x9f"
              "e: 1h2m5s [=>-------] 25 %\n"
              "SQL:          [----------] 0 %\n");
}

TEST(RenderFrame, CompletedFormShowsTheOnCompleteTextsAndBarText) {
    const BarStyle extraction{
        {nameField("Files:", trailingBlank), onComplete(nameField("extracting", trailingBlank), "done"),
         onComplete(elapsedField(Alignment::aligned), "")},
        {onComplete(percentageField(Alignment::none), "")},
        "",
        created};
    const BarStyle download = downloadStyle();
    const LineInput lines[] = {{&extraction, {7, 7, BarForm::completed, created + 9s}},
                               {&download, {7, 7, BarForm::completed, created + 9s}}};
    // "done" is padded to the 12 columns of "downloading ", the empty elapsed text to the
    // 2 of "9s". A completed bar without an on-complete bar text keeps its (full) drawing,
    // and its elapsed and speed texts.
    EXPECT_EQ(renderFrame(lines, 64, barWidth), "Files: done" + std::string(12, ' ') +
                                                    "\n"
                                                    "Files: downloading 9s [" +
                                                    fills(31) + "] 1.00 b/s\n");
}

TEST(RenderFrame, NoLinesMakeAnEmptyFrame) { EXPECT_EQ(renderFrame({}, 64, barWidth), ""); }

}  // namespace
