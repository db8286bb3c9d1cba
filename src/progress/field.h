#pragma once
// The texts around a bar's drawing: what each field shows and how it lines up with the
// same field of the other lines.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "progress/bar_look.h"

enum class FieldKind {
    name,          // a fixed text
    elapsed,       // time since the bar was created: 59s, 1m0s, 1h2m5s
    averageSpeed,  // bytes per second since the bar was created: 1.50 KiB/s
    percentage,    // count as a share of the total: 18 %
};

enum class Alignment {
    alignedWithTrailingBlank,  // in a column as wide as its widest text plus one blank
    aligned,                   // in a column as wide as its widest text
    none,                      // written as it stands
};

struct Field {
    FieldKind kind = FieldKind::name;
    Alignment alignment = Alignment::none;
    std::string text;  // the name field's text
    // Shown in the bar's completed form in place of the field's own text.
    std::optional<std::string> onCompleteText;
};

Field nameField(std::string text, Alignment alignment);
Field elapsedField(Alignment alignment);
Field averageSpeedField(Alignment alignment);
Field percentageField(Alignment alignment);
// `field` while the bar runs, `text` (in the same column) in its completed form.
Field onComplete(Field field, std::string text);

// The text of `field` in a line drawn from `look`, for a bar created at `created`.
std::string fieldText(const Field& field, const BarLook& look, DisplayTime created);

std::string elapsedText(std::chrono::nanoseconds elapsed);
std::string averageSpeedText(std::int64_t bytes, std::chrono::nanoseconds elapsed);
std::string percentageText(std::int64_t count, std::int64_t total);
