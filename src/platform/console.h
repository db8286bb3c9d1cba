#pragma once
// Standard output, standard error and standard input as the installer uses them.
#include <optional>
#include <string_view>

namespace platform {

// Each call is one write of the whole text (short writes are continued). False when the
// text could not be written whole (a closed pipe, for one): most callers go on all the
// same, as the console is the only place they could report it.
bool writeOut(std::string_view text);
bool writeErr(std::string_view text);

// Writes `text` to standard output in place of the last `linesBack` lines written there,
// when standard output is a console that reads no escape sequences: the cursor moves up
// `linesBack` lines (never above the top of the screen buffer), those lines are blanked
// across the buffer's width, and `text` is written from there, with no other write in
// between. Anywhere else it writes nothing and returns false: the escape sequences for
// cursor up and erase do the same there.
bool writeOutInPlace(int linesBack, std::string_view text);

// True when standard output is a console (a terminal).
bool outputIsConsole();
// The console window's width in columns, when standard output is a console and the
// width can be read.
std::optional<int> consoleColumns();

enum class InputLine { read, endOfInput };
// Reads standard input up to the end of a line; what was typed is not kept.
InputLine skipInputLine();

// Ends the process at once with `status`, without running destructors or waiting for
// other threads.
[[noreturn]] void endProcess(int status);

}  // namespace platform
