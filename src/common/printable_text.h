#pragma once
// Text that comes from outside (an archive's entry names, and paths and failure texts
// made of them) as it may be written to the daily log or the console.
#include <string>
#include <string_view>

// Control characters (C0 and DEL) become escapes: "\r", "\n", "\t" and "\x1b" style for
// the rest, so that no name can end a log entry, forge another one or steer the
// terminal. Every other byte stays as it is.
std::string escapeControlCharacters(std::string_view text);
