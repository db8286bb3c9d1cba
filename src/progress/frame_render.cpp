/*
 * Builds a frame in two passes over the lines: first the field texts are made and padded into
 * columns, then each line is joined around its drawing. Padding has to come first, because the
 * padded width of the sides decides how many columns the drawing gets. Prepended and appended
 * fields are aligned separately, so a wide text on the left never widens a column on the right.
 */
#include "progress/frame_render.h"

#include <algorithm>

#include "progress/text_width.h"

namespace {

using FieldTexts = std::vector<std::string>;

// The trailing blank is counted in the column width, not added to the text, so the padding
// supplies it: a text 5 columns wide reports 6.
int reportedWidth(const Field& field, const std::string& text) {
    const int width = static_cast<int>(displayedWidth(text));
    return field.alignment == Alignment::alignedWithTrailingBlank ? width + 1 : width;
}

// Pads every aligned field to the width of its column: the k-th aligned field of each
// line forms column k.
void alignColumns(std::span<const std::vector<Field>* const> fieldsOfLines, std::span<FieldTexts> textsOfLines) {
    std::vector<int> columnWidths;
    // Both passes below go through this helper, so they number the columns alike. Unaligned fields
    // take no number: in a line of aligned, none, aligned, the last is column 1.
    const auto forEachAligned = [&](auto visit) {
        for (std::size_t line = 0; line < fieldsOfLines.size(); ++line) {
            const std::vector<Field>& fields = *fieldsOfLines[line];
            std::size_t column = 0;
            for (std::size_t index = 0; index < fields.size(); ++index) {
                if (fields[index].alignment == Alignment::none) continue;
                visit(column++, fields[index], textsOfLines[line][index]);
            }
        }
    };
    // Every width must be known before any text is padded, or a wider text on a later line would
    // be missed.
    forEachAligned([&](std::size_t column, const Field& field, const std::string& text) {
        if (column >= columnWidths.size()) columnWidths.resize(column + 1, 0);
        columnWidths[column] = std::max(columnWidths[column], reportedWidth(field, text));
    });
    forEachAligned([&](std::size_t column, const Field&, std::string& text) {
        const auto width = static_cast<int>(displayedWidth(text));
        text.append(static_cast<std::size_t>(std::max(columnWidths[column] - width, 0)), ' ');
    });
}

FieldTexts textsOf(const std::vector<Field>& fields, const LineInput& line) {
    FieldTexts texts;
    texts.reserve(fields.size());
    for (const Field& field : fields) texts.push_back(fieldText(field, line.look, line.style->created));
    return texts;
}

std::string joined(const FieldTexts& texts) {
    std::string text;
    for (const std::string& part : texts) text += part;
    return text;
}

// An on-complete text is used whole, whatever `width` says; only the drawing is fitted to it.
std::string middleOf(const LineInput& line, int width) {
    const BarStyle& style = *line.style;
    if (line.look.form == BarForm::completed && style.onCompleteBarText) return *style.onCompleteBarText;
    return barDrawing(width, line.look.count, line.look.total);
}

// cells * done / total, rounded down, for 0 <= done <= total. Added up one cell at a time,
// so that no product can overflow whatever the byte count; a drawing has few cells.
std::int64_t filledCells(int cells, std::int64_t done, std::int64_t total) {
    if (done == total) return cells;
    const auto share = static_cast<std::uint64_t>(done);
    const auto whole = static_cast<std::uint64_t>(total);
    std::int64_t filled = 0;
    std::uint64_t remainder = 0;  // below `whole`, so remainder + share fits
    // For 4 cells and 5 of 8 done, the remainder goes 5, 10 (fills one, leaves 2), 7, 12 (fills
    // one, leaves 4): 2 cells, as 20 / 8 rounds down.
    for (int cell = 0; cell < cells; ++cell) {
        remainder += share;
        if (remainder >= whole) {
            remainder -= whole;
            ++filled;
        }
    }
    return filled;
}

}  // namespace

std::string barDrawing(int width, std::int64_t count, std::int64_t total) {
    if (width < 4) return {};
    const int cells = width - 2;
    // The clamp keeps the range filledCells relies on; without a positive total no cell is filled.
    const std::int64_t filled = total > 0 ? filledCells(cells, std::clamp<std::int64_t>(count, 0, total), total) : 0;
    std::string drawing = "[";
    drawing.append(static_cast<std::size_t>(filled), '=');
    // An empty or full bar has no head. Width 10 at 3 of 8 has 8 cells, 3 of them filled:
    // [==>-----].
    if (filled > 0 && filled < cells) drawing.back() = '>';
    drawing.append(static_cast<std::size_t>(cells - filled), '-');
    drawing += ']';
    return drawing;
}

std::string renderFrame(std::span<const LineInput> lines, int terminalWidth, int barWidth) {
    std::vector<FieldTexts> prependTexts;
    std::vector<FieldTexts> appendTexts;
    // These point into the styles behind `lines`, which must stay in place until the frame is
    // built.
    std::vector<const std::vector<Field>*> prependFields;
    std::vector<const std::vector<Field>*> appendFields;
    for (const LineInput& line : lines) {
        prependFields.push_back(&line.style->prepend);
        appendFields.push_back(&line.style->append);
        prependTexts.push_back(textsOf(line.style->prepend, line));
        appendTexts.push_back(textsOf(line.style->append, line));
    }
    alignColumns(prependFields, prependTexts);
    alignColumns(appendFields, appendTexts);

    std::string frame;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string left = joined(prependTexts[index]);
        const std::string right = joined(appendTexts[index]);
        frame += left;
        if (terminalWidth >= 2) {
            const int sides = static_cast<int>(displayedWidth(left) + displayedWidth(right));
            // Two columns are kept for the blanks around the drawing. With a terminal of 60, sides
            // of 30 and a bar of 40, 70 exceeds 58, so the drawing gets 28. A result below 4, even
            // a negative one, leaves the drawing out.
            const int width = sides + barWidth > terminalWidth - 2 ? terminalWidth - 2 - sides : barWidth;
            frame += ' ' + middleOf(lines[index], width) + ' ';
        }
        frame += right;
        frame += '\n';
    }
    return frame;
}
