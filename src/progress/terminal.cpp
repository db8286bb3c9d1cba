/*
 * Forwards the terminal's queries and writes to the platform's console functions through one
 * shared object without state.
 */
#include "progress/terminal.h"

#include "platform/console.h"

namespace {

class StandardOutput final : public Terminal {
public:
    bool isConsole() const override { return platform::outputIsConsole(); }
    std::optional<int> columns() const override { return platform::consoleColumns(); }
    void write(std::string_view block) override { platform::writeOut(block); }
};

}  // namespace

Terminal& standardOutput() {
    // Built on the first call, even when several threads race for it.
    static StandardOutput output;
    return output;
}
