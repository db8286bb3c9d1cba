#pragma once
// How many columns a text takes on the console.
#include <cstddef>
#include <string_view>

// The number of characters of a UTF-8 text, leaving out terminal escape sequences (an
// escape character with "[", parameters and a final letter, or with one other character).
std::size_t displayedWidth(std::string_view text);
