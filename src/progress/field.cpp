/*
 * Describes the fields beside a bar and turns them into text for one line. fieldText takes either
 * the on-complete text or the field's own, passing the snapshot's count, total and age to
 * formatters that keep no state. The age runs from the bar's creation to the moment stored in the
 * snapshot, not to the moment of drawing.
 */
#include "progress/field.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

Field nameField(std::string text, Alignment alignment) { return {FieldKind::name, alignment, std::move(text), {}}; }
Field elapsedField(Alignment alignment) { return {FieldKind::elapsed, alignment, {}, {}}; }
Field averageSpeedField(Alignment alignment) { return {FieldKind::averageSpeed, alignment, {}, {}}; }
Field percentageField(Alignment alignment) { return {FieldKind::percentage, alignment, {}, {}}; }

Field onComplete(Field field, std::string text) {
    field.onCompleteText = std::move(text);
    return field;
}

std::string fieldText(const Field& field, const BarLook& look, DisplayTime created) {
    // The test asks whether a text was set, not what it holds.
    if (look.form == BarForm::completed && field.onCompleteText) return *field.onCompleteText;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(look.at - created);
    switch (field.kind) {
        case FieldKind::name:
            return field.text;
        case FieldKind::elapsed:
            return elapsedText(elapsed);
        case FieldKind::averageSpeed:
            return averageSpeedText(look.count, elapsed);
        case FieldKind::percentage:
            return percentageText(look.count, look.total);
    }
    return {};
}

std::string elapsedText(std::chrono::nanoseconds elapsed) {
    using namespace std::chrono;
    // A negative time counts as zero, and fractions are cut off, so 59.9 seconds still shows as
    // 59s.
    const auto seconds = duration_cast<std::chrono::seconds>(std::max(elapsed, nanoseconds::zero())).count();
    const auto h = seconds / 3600;
    // For 3725 seconds, h is 1, m is 62 % 60 = 2 and s is 5, which gives 1h2m5s.
    const auto m = seconds / 60 % 60;
    const auto s = seconds % 60;
    if (h > 0) return std::to_string(h) + "h" + std::to_string(m) + "m" + std::to_string(s) + "s";
    if (m > 0) return std::to_string(m) + "m" + std::to_string(s) + "s";
    return std::to_string(s) + "s";
}

std::string averageSpeedText(std::int64_t bytes, std::chrono::nanoseconds elapsed) {
    struct Unit {
        const char* name;
        double size;
    };
    static constexpr std::array<Unit, 5> units{{{"b", 1.0},
                                                {"KiB", 1024.0},
                                                {"MiB", 1024.0 * 1024},
                                                {"GiB", 1024.0 * 1024 * 1024},
                                                {"TiB", 1024.0 * 1024 * 1024 * 1024}}};
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Whole bytes per second, an exact half away from zero; no time yet means no speed.
    const double perSecond = seconds > 0 ? std::round(static_cast<double>(bytes) / seconds) : 0.0;
    // Finds the largest unit not above the speed, stopping at TiB. 1536 bytes per second reaches
    // 1024 but not 1048576, so it prints as 1.50 KiB/s.
    std::size_t unit = 0;
    while (unit + 1 < units.size() && perSecond >= units[unit + 1].size) ++unit;
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.2f %s/s", perSecond / units[unit].size, units[unit].name);
    return text.data();
}

std::string percentageText(std::int64_t count, std::int64_t total) {
    // A total of zero or less gives 0 rather than a division by zero. Multiplying as double keeps
    // large counts from overflowing. 1 of 8 is 12.5, shown as 12 %.
    const double share = total > 0 ? static_cast<double>(count) * 100.0 / static_cast<double>(total) : 0.0;
    // nearbyint rounds an exact half to the even neighbour (the default rounding mode).
    return std::to_string(static_cast<long long>(std::nearbyint(share))) + " %";
}
