#pragma once
// How many columns a text takes on the console.
#include <cstddef>
#include <string_view>

// The number of characters of a UTF-8 text, leaving out terminal escape sequences (an
// escape character with "[", parameters and a final letter, or with one other character).
std::size_t displayedWidth(std::string_view text);

// The screen rows that `lines` (each ending in a line feed) take on a console `columns`
// wide: a line of L columns wraps onto ceil(L / columns) rows, and takes at least one.
// With `columns` 0 nothing wraps (a file or a pipe): one row per line.
int screenRows(std::string_view lines, int columns);
