/*
 * Measures text by counting the bytes that start a character and skipping escape sequences, then
 * divides each line's width by the console's to get its rows.
 */
#include "progress/text_width.h"

namespace {

constexpr char escape = '\x1b';

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The final byte of a control sequence lies in "@" to "~".
bool isFinalByte(char byte) { return byte >= '@' && byte <= '~'; }

// The length of the escape sequence that starts at `at`.
std::size_t escapeLength(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    // A lone escape at the end still counts one byte, so the caller's scan advances.
    if (end >= text.size()) return 1;
    if (text[end] != '[') return 2;
    ++end;
    while (end < text.size() && !isFinalByte(text[end])) ++end;
    // "\x1b[31m" gives 5, the final "m" included; a sequence without a final byte takes the rest
    // of the text.
    return end < text.size() ? end - at + 1 : text.size() - at;
}

}  // namespace

std::size_t displayedWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == escape) {
            at += escapeLength(text, at);
            continue;
        }
        if (!isContinuationByte(text[at])) ++width;
        ++at;
    }
    return width;
}

int screenRows(std::string_view lines, int columns) {
    int rows = 0;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        const std::size_t width = displayedWidth(lines.substr(0, end));
        const auto perRow = static_cast<std::size_t>(columns);
        // Testing for 0 columns first keeps the division from dividing by zero. 81 characters on
        // 80 columns give (81 + 79) / 80 = 2 rows.
        rows += columns <= 0 || width <= perRow ? 1 : static_cast<int>((width + perRow - 1) / perRow);
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
    return rows;
}
