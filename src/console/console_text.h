#pragma once
// Text for standard output while the install's progress display may be drawing there.
// The display that draws on standard output writes such text above its bars and draws
// them again whole below it, so that no frame overwrites the text and no stale bar line
// is left; with no such display running, the text is written as it stands.
#include <string_view>

void printText(std::string_view text);

// What console text can be routed through: the display that draws on standard output.
class ConsoleTextSink {
public:
    virtual void print(std::string_view text) = 0;

protected:
    ~ConsoleTextSink() = default;
};

// For the display itself: from now on, text goes through `sink`, until it ends the route.
void routeConsoleTextTo(ConsoleTextSink* sink);
void endConsoleTextRoute(const ConsoleTextSink* sink);
