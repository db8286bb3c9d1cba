#pragma once
// Protocol and command-line text compared and trimmed as ASCII: header names, header
// values, switches. The locale never takes part.
#include <string>
#include <string_view>

// `a` and `b` alike but for the case of ASCII letters.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// `text` with its ASCII letters in lower case.
std::string lowerAscii(std::string text);

// `text` without the blanks (spaces, tabs, carriage returns) at either end.
std::string_view trimmedBlanks(std::string_view text);
