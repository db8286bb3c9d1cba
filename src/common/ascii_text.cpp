/*
 * Compares, lowers and trims text byte by byte with fixed ASCII ranges, so bytes outside them,
 * such as those of UTF-8 letters, stay as they are.
 */
#include "common/ascii_text.h"

#include <algorithm>

namespace {

char lowerAsciiLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Both ends are given, so texts of different lengths are unequal and neither is read past its
    // end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowerAsciiLetter(x) == lowerAsciiLetter(y); });
}

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), lowerAsciiLetter);
    return text;
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}
