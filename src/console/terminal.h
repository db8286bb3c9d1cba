#pragma once
// Where the progress display writes its frames, and how wide a line may be there.
#include <optional>
#include <string_view>

class Terminal {
public:
    virtual ~Terminal() = default;

    // True when the output is a console window rather than a file or a pipe.
    virtual bool isConsole() const = 0;
    // The console's width in columns, when it can be read.
    virtual std::optional<int> columns() const = 0;
    // Writes one frame in one piece; failures are ignored, as there is nowhere to show them.
    virtual void write(std::string_view block) = 0;
    // Writes a frame in place of the previous one, `linesBack` lines long: by default in
    // one piece behind the escape sequences for cursor up and erase to the end of the screen.
    virtual void writeInPlace(int linesBack, std::string_view frame);
};

// Standard output.
Terminal& standardOutput();
