#pragma once
// Text that comes from outside (an archive's entry names, and paths and failure texts
// made of them, and the peers' words) as it may be written to the daily log or the
// console.
#include <cstddef>
#include <string>
#include <string_view>

// Control characters become escapes, so that no text can end a log entry, forge another
// one or steer the terminal: "\r", "\n", "\t" and "\x1b" style for the rest of C0 and
// DEL, and each byte of a C1 control (U+0080 to U+009F, which a terminal may take as
// CSI and the like) or of a stray byte 0x80 to 0x9F that belongs to no UTF-8 character,
// "\xc2\x9b" or "\x9b". Every other byte stays as it is, UTF-8 characters whole.
std::string escapeControlCharacters(std::string_view text);

// `text` escaped as above, between double quotes: a word from outside quoted in a message.
std::string quotedText(std::string_view text);

// `text` cut to at most `limit` bytes (and a few for the mark) where it is longer: its
// beginning and its end kept, an ellipsis between them, no UTF-8 character torn. For a
// text from outside that a log entry must hold within bounds, a path above all, whose
// end names the file.
std::string shortenedInTheMiddle(std::string_view text, std::size_t limit);
