/*
 * Writes display frames to standard output through the platform layer. A frame replacing an
 * earlier one is first offered to the platform call, and the escape sequences of the base class
 * serve when that call declines.
 */
#include "console/terminal.h"

#include <string>

#include "platform/console.h"

void Terminal::writeInPlace(int linesBack, std::string_view frame) {
    // Nothing is to be taken back, and terminals commonly read a cursor-up count of 0 as 1.
    if (linesBack == 0) {
        write(frame);
        return;
    }
    write("\x1b[" + std::to_string(linesBack) + "A\x1b[J" + std::string(frame));
}

namespace {

class StandardOutput final : public Terminal {
public:
    bool isConsole() const override { return platform::outputIsConsole(); }
    std::optional<int> columns() const override { return platform::consoleColumns(); }
    void write(std::string_view block) override { platform::writeOut(block); }
    // A console that reads no escape sequences takes the lines back itself.
    void writeInPlace(int linesBack, std::string_view frame) override {
        if (!platform::writeOutInPlace(linesBack, frame)) Terminal::writeInPlace(linesBack, frame);
    }
};

}  // namespace

Terminal& standardOutput() {
    static StandardOutput output;
    return output;
}
