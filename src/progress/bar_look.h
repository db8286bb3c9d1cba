#pragma once
// What one line shows of its bar in one frame: a snapshot taken by the display, from which
// the line is drawn without touching the bar again.
#include <cstdint>

#include "progress/display_clock.h"

enum class BarForm {
    running,    // the drawing and the fields' own texts
    completed,  // on-complete texts in place of their fields and of the drawing
};

struct BarLook {
    std::int64_t count = 0;
    std::int64_t total = 0;
    BarForm form = BarForm::running;
    // The moment the elapsed and speed texts are taken at. The completed form keeps the
    // moment of the last running frame, so those texts stand still once a bar completes.
    DisplayTime at{};
};
