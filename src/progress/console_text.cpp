#include "progress/console_text.h"

#include <mutex>

#include "progress/display.h"
#include "progress/terminal.h"

namespace {

// The lock is held while the text is written, so that a display cannot end its route and
// go away in the middle.
struct ConsoleTextRoute {
    std::mutex mutex;
    ProgressDisplay* display = nullptr;
};

ConsoleTextRoute& route() {
    static ConsoleTextRoute route;
    return route;
}

}  // namespace

void printText(std::string_view text) {
    ConsoleTextRoute& r = route();
    std::lock_guard lock(r.mutex);
    if (r.display != nullptr) {
        r.display->print(text);
    } else {
        standardOutput().write(text);
    }
}

void routeConsoleTextTo(ProgressDisplay* display) {
    ConsoleTextRoute& r = route();
    std::lock_guard lock(r.mutex);
    r.display = display;
}

void endConsoleTextRoute(const ProgressDisplay* display) {
    ConsoleTextRoute& r = route();
    std::lock_guard lock(r.mutex);
    if (r.display == display) r.display = nullptr;
}
