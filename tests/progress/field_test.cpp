/*
 * Checks the texts that the fields of a bar line are made of: elapsed time, average speed and
 * percentage, and the width a text takes on screen. Most tests are tables of input and expected
 * text that call one formatting function directly. The last one goes through whole fields and
 * shows how a bar's form picks between the normal text and the one for completion.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "progress/field.h"
#include "progress/text_width.h"

namespace {

using namespace std::chrono_literals;

TEST(ElapsedText, LeavesOutZeroHoursAndMinutesAndTruncatesToSeconds) {
    const struct {
        std::chrono::milliseconds elapsed;
        const char* text;
    } cases[] = {
        {0ms, "0s"},   {7s, "7s"},        {59999ms, "59s"},  {60s, "1m0s"},
        {65s, "1m5s"}, {3600s, "1h0m0s"}, {3725s, "1h2m5s"}, {-3s, "0s"},
    };
    // Only leading zero units are dropped: 3600 s keeps its zeros as 1h0m0s. A negative time
    // counts as zero.
    for (const auto& c : cases) EXPECT_EQ(elapsedText(c.elapsed), c.text) << c.elapsed.count() << " ms";
}

TEST(AverageSpeedText, RoundsToWholeBytesAndUsesUnitsOfBase1024) {
    const struct {
        std::int64_t bytes;
        std::chrono::milliseconds elapsed;
        const char* text;
    } cases[] = {
        {0, 10s, "0.00 b/s"},
        {9000, 10s, "900.00 b/s"},
        {512, 1s, "512.00 b/s"},
        {768, 500ms, "1.50 KiB/s"},  // a fraction of a second counts
        {2047, 2s, "1.00 KiB/s"},    // 1023.5 rounds away from zero, into KiB
        {1572864LL * 4, 4s, "1.50 MiB/s"},
        {12949914, 1s, "12.35 MiB/s"},
        {3LL << 30, 1s, "3.00 GiB/s"},
        {2LL << 40, 1s, "2.00 TiB/s"},
        {5000, 0s, "0.00 b/s"},  // no time yet, no speed
    };
    // 768 bytes in 500 ms are 1536 a second, and 1536 / 1024 gives 1.50 KiB/s.
    for (const auto& c : cases) {
        EXPECT_EQ(averageSpeedText(c.bytes, c.elapsed), c.text)
            << c.bytes << " bytes in " << c.elapsed.count() << " ms";
    }
}

TEST(PercentageText, StepsOfTheSqlBars) {
    const char* writing[] = {"0 %",  "8 %",  "17 %", "25 %", "33 %", "42 %", "50 %",
                             "58 %", "67 %", "75 %", "83 %", "92 %", "100 %"};
    // The count is also the index of its text; 5 of 12 is 41.67 %, shown as 42 %.
    for (int count = 0; count <= 12; ++count) EXPECT_EQ(percentageText(count, 12), writing[count]) << count;

    EXPECT_EQ(percentageText(0, 11), "0 %");
    EXPECT_EQ(percentageText(2, 11), "18 %");
    EXPECT_EQ(percentageText(11, 11), "100 %");
}

TEST(PercentageText, RoundsHalvesToEvenAndShowsZeroWithoutTotal) {
    const struct {
        std::int64_t count;
        std::int64_t total;
        const char* text;
    } cases[] = {
        {1, 8, "12 %"}, {3, 8, "38 %"}, {1, 200, "0 %"}, {3, 200, "2 %"}, {5, 0, "0 %"}, {5, -1, "0 %"},
    };
    // 12.5 goes down to 12 and 37.5 up to 38, each to the even neighbour. A total of 0 or less
    // gives 0 % whatever the count.
    for (const auto& c : cases) EXPECT_EQ(percentageText(c.count, c.total), c.text) << c.count << "/" << c.total;
}

// Some literals are split because a hex escape takes in every hex digit that follows it, such as
// the e after \x9f or the 7 after \x1b.
TEST(DisplayedWidth, CountsCharactersNotBytesNorEscapeSequences) {
    const struct {
        const char* text;
        std::size_t width;
    } cases[] = {
        {"", 0},
        {"Files:", 6},
        {"Gr\xc3\xb6\xc3\x9f"
         "e",
         5},                              // two-byte characters
        {"\xe6\x97\xa5\xe6\x9c\xac", 2},  // three-byte characters
        {"\x1b[31mred\x1b[0m", 3},
        {"\x1b"
         "7saved",
         5},  // an escape with one character
    };
    for (const auto& c : cases) EXPECT_EQ(displayedWidth(c.text), c.width) << c.text;
}

TEST(FieldText, CompletedFormShowsOnCompleteTextsAndKeepsTheOthers) {
    const DisplayTime created{};
    const BarLook running{3, 4, BarForm::running, created + 65s};
    BarLook completed = running;
    // The count stays at 3 of 4, so it is the form and not a full count that selects the
    // completion text.
    completed.form = BarForm::completed;

    const Field activity = onComplete(nameField("extracting", Alignment::aligned), "done");
    EXPECT_EQ(fieldText(activity, running, created), "extracting");
    EXPECT_EQ(fieldText(activity, completed, created), "done");
    EXPECT_EQ(fieldText(elapsedField(Alignment::aligned), completed, created), "1m5s");
    EXPECT_EQ(fieldText(percentageField(Alignment::none), completed, created), "75 %");
}

}  // namespace
