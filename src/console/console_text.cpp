#include "console/console_text.h"

#include <mutex>

#include "console/terminal.h"

namespace {

// The lock is held while the text is written, so that a display cannot end its route and
// go away in the middle.
struct ConsoleTextRoute {
    std::mutex mutex;
    ConsoleTextSink* sink = nullptr;
};

ConsoleTextRoute& route() {
    static ConsoleTextRoute route;
    return route;
}

}  // namespace

void printText(std::string_view text) {
    ConsoleTextRoute& r = route();
    std::lock_guard lock(r.mutex);
    if (r.sink != nullptr) {
        r.sink->print(text);
    } else {
        standardOutput().write(text);
    }
}

void routeConsoleTextTo(ConsoleTextSink* sink) {
    ConsoleTextRoute& r = route();
    std::lock_guard lock(r.mutex);
    r.sink = sink;
}

void endConsoleTextRoute(const ConsoleTextSink* sink) {
    ConsoleTextRoute& r = route();
    std::lock_guard lock(r.mutex);
    if (r.sink == sink) r.sink = nullptr;
}
