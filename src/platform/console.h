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
// How many columns a line may fill without wrapping, when standard output is a console
// and its width can be read: the window's width, and one less on a console that reads no
// escape sequences, where a character in the last column already moves the cursor to
// the next line (the line feed after it would then count a line that the take-back
// does not).
std::optional<int> consoleColumns();

// Puts back what the program changed in its console (on Windows, the output code page
// and the console modes), at most once: from then on writes change nothing more. The
// entry point calls it when the program returns, endProcess before it ends the process.
void restoreConsole();

// While it lives, a click or a touch in the console window cannot start a selection (on
// Windows, QuickEdit mode is off): a selection holds every write to the console until it
// ends, and with it the progress display and the install that waits for the display.
// The console's input mode is put back when it ends, and by restoreConsole.
class KeepConsoleWritable {
public:
    KeepConsoleWritable();
    ~KeepConsoleWritable();
    KeepConsoleWritable(const KeepConsoleWritable&) = delete;
    KeepConsoleWritable& operator=(const KeepConsoleWritable&) = delete;
};

enum class InputLine { read, endOfInput };
// Reads standard input up to the end of a line; what was typed is not kept.
InputLine skipInputLine();

// Ends the process at once with `status`, without running destructors or waiting for
// other threads, after restoreConsole.
[[noreturn]] void endProcess(int status);

}  // namespace platform
