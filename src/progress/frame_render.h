#pragma once
// Turns snapshots of bars into the text of one frame. Pure: no clock, no terminal, no
// lock, so any frame can be checked from fixed inputs.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "progress/bar_look.h"
#include "progress/field.h"

// How a bar is drawn; fixed when it is added to the display.
struct BarStyle {
    std::vector<Field> prepend;  // left of the drawing, in order
    std::vector<Field> append;   // right of the drawing, in order
    // Stands in place of the drawing in the completed form.
    std::optional<std::string> onCompleteBarText;
    DisplayTime created{};
};

struct LineInput {
    const BarStyle* style;
    BarLook look;
};

// The lines in the order given, each ending in a line feed, for a terminal `terminalWidth`
// columns wide. The aligned fields are settled among these lines only.
std::string renderFrame(std::span<const LineInput> lines, int terminalWidth, int barWidth);

// "[", width - 2 cells ("=" done, ">" at the head, "-" to do) and "]"; nothing below 4
// columns.
std::string barDrawing(int width, std::int64_t count, std::int64_t total);
