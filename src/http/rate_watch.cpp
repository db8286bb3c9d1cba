/*
 * Measures a transfer against a minimum rate on a clock that runs only while the exchange waits
 * for its peer. Ended waits are summed and the current one is added on demand; each arrival is
 * stamped with that waiting time. The rule breaks once a full window has passed since the oldest
 * arrival still needed to make up the required bytes.
 */
#include "http/rate_watch.h"

#include "http/transport.h"

namespace http {

void RateWatch::waitBegins(Clock::time_point now) {
    if (!waitingSince_) waitingSince_ = now;
}

void RateWatch::waitEnds(Clock::time_point now) {
    if (!waitingSince_) return;
    waitedBefore_ += now - *waitingSince_;
    waitingSince_.reset();
}

RateWatch::Clock::duration RateWatch::waitedBy(Clock::time_point now) const {
    return waitedBefore_ + (waitingSince_ ? now - *waitingSince_ : Clock::duration::zero());
}

void RateWatch::received(std::size_t bytes, Clock::time_point now) {
    // A rule of zero bytes switches the watch off.
    if (bytes == 0 || rule_.bytes == 0) return;
    total_ += bytes;
    // With a rule of 10 bytes and running totals of 6, 12 and 20, the entry for 6 is dropped and
    // the one for 12 stays, as it brought byte 11, the tenth newest.
    arrivals_.emplace_back(waitedBy(now), total_);
    // The oldest arrival kept is the one that holds the `rule_.bytes`-th newest byte.
    while (total_ >= rule_.bytes && arrivals_.front().second <= total_ - rule_.bytes) arrivals_.pop_front();
}

RateWatch::Clock::duration RateWatch::brokenBy() const {
    // Until enough has arrived at all, the window runs from the first wait.
    const Clock::duration windowStart = total_ < rule_.bytes ? Clock::duration::zero() : arrivals_.front().first;
    return windowStart + rule_.window;
}

bool RateWatch::brokenAt(Clock::time_point now) const { return rule_.bytes > 0 && waitedBy(now) > brokenBy(); }

std::optional<RateWatch::Clock::time_point> RateWatch::deadline(Clock::time_point now) const {
    if (!waitingSince_ || rule_.bytes == 0) return std::nullopt;
    // The result lies in the past when the rule is already broken.
    return now + (brokenBy() - waitedBy(now));
}

std::string RateWatch::failureText() const {
    return "the transfer was too slow: fewer than " + std::to_string(rule_.bytes) + " bytes received in " +
           durationText(rule_.window);
}

}  // namespace http
