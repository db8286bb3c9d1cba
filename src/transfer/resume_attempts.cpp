/*
 * Turns the run of fruitless attempts into a doubling, jittered pause, or into a refusal.
 */
#include "transfer/resume_attempts.h"

ResumeAttempts::ResumeAttempts(ResumePause pause) : pause_(std::move(pause)), random_(std::random_device{}()) {}

bool ResumeAttempts::another(bool broughtNewBytes) {
    withoutBytes_ = broughtNewBytes ? 0 : withoutBytes_ + 1;
    // Checked before pausing, so the count is at most 4 below: 1 << 4 gives 16 s before jitter.
    if (withoutBytes_ >= attemptsWithoutBytes) return false;
    std::uniform_real_distribution<double> jitter(0.75, 1.25);
    return pause_(resumePause(withoutBytes_, jitter(random_)));
}

std::chrono::milliseconds resumePause(int withoutBytes, double jitter) {
    const double seconds = static_cast<double>(1 << withoutBytes);
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0 * jitter));
}
