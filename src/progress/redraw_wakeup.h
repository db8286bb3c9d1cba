#pragma once
// Wakes the display's redraw thread: a bar that completes or is aborted, the stop context
// ending, a caller of wait or of the last frame, the display going away. Shared with the bars, which may
// outlive their display.
#include <condition_variable>
#include <mutex>

#include "progress/display_clock.h"

class RedrawWakeup {
public:
    struct Requests {
        bool wait = false;       // wait has been called: stop once every bar has ended
        bool lastFrame = false;  // draw one more frame now, then stop
        bool shutdown = false;   // the display is going away: stop now
    };

    void raise();
    void requestWait();
    void requestLastFrame();
    void requestShutdown();
    bool waitRequested() const;

    // Blocks until raised or until `clock` reaches `deadline`; takes the raise.
    Requests sleepUntil(const DisplayClock& clock, DisplayTime deadline);

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool raised_ = false;
    Requests requests_;
};
