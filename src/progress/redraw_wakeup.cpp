/*
 * Every request sets its flags under the mutex and then notifies, and a single sleeping thread
 * collects them. A raise that arrives while nobody sleeps stays set, so the next sleep returns at
 * once.
 */
#include "progress/redraw_wakeup.h"

void RedrawWakeup::raise() {
    {
        std::lock_guard lock(mutex_);
        raised_ = true;
    }
    wake_.notify_one();
}

void RedrawWakeup::requestWait() {
    {
        std::lock_guard lock(mutex_);
        requests_.wait = true;
        raised_ = true;
    }
    wake_.notify_one();
}

void RedrawWakeup::requestLastFrame() {
    {
        std::lock_guard lock(mutex_);
        requests_.lastFrame = true;
        raised_ = true;
    }
    wake_.notify_one();
}

void RedrawWakeup::requestShutdown() {
    {
        std::lock_guard lock(mutex_);
        requests_.shutdown = true;
        raised_ = true;
    }
    wake_.notify_one();
}

bool RedrawWakeup::waitRequested() const {
    std::lock_guard lock(mutex_);
    return requests_.wait;
}

RedrawWakeup::Requests RedrawWakeup::sleepUntil(const DisplayClock& clock, DisplayTime deadline) {
    std::unique_lock lock(mutex_);
    while (!raised_ && clock.now() < deadline) clock.waitUntil(wake_, lock, deadline);
    // Only the raise is taken: the request flags stay set, so every later wake-up reports them
    // again.
    raised_ = false;
    return requests_;
}
