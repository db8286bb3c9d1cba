#pragma once
// How often, and after what pause, a download whose body broke off asks for the rest: the
// pauses grow (1, 2, 4, 8, 16 s, each with jitter, so that units that lost one link do not
// all ask again in step), and five attempts in a row that bring no new byte end it. An
// attempt that brings bytes starts the count and the pauses afresh: a link that breaks
// often but carries data still finishes.
#include <chrono>
#include <functional>
#include <random>

// Pauses for the time given; false when the stop signal cut the pause short.
using ResumePause = std::function<bool(std::chrono::milliseconds)>;

class ResumeAttempts {
public:
    static constexpr int attemptsWithoutBytes = 5;

    explicit ResumeAttempts(ResumePause pause);

    // After an attempt broke off: whether another may follow, once its pause is over.
    // False when the attempts are used up, or the stop signal came during the pause.
    bool another(bool broughtNewBytes);

private:
    ResumePause pause_;
    int withoutBytes_ = 0;
    std::minstd_rand random_;
};

// The pause before the next attempt when `withoutBytes` attempts in a row brought
// nothing: 1 s doubled that many times, scaled by `jitter` (0.75 to 1.25).
std::chrono::milliseconds resumePause(int withoutBytes, double jitter);
