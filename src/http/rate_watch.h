#pragma once
// The least a live exchange must bring: a peer that sends one byte, one header line or one
// interim answer now and then keeps every idle limit quiet, yet would hold the program
// for good. Only time spent waiting for the peer counts; the time the caller takes
// between reads is its own. Plain code, the same for every transport; not thread-safe.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "http/client.h"

namespace http {

class RateWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit RateWatch(MinimumRate rule) : rule_(rule) {}

    // From `now` on the exchange waits for the peer (again); a wait already begun goes on.
    void waitBegins(Clock::time_point now);
    // The wait is over until the next waitBegins.
    void waitEnds(Clock::time_point now);
    // `bytes` of the answer (head or body) arrived at `now`.
    void received(std::size_t bytes, Clock::time_point now);

    // Whether some window of waiting up to `now` brought fewer bytes than the rule asks.
    bool brokenAt(Clock::time_point now) const;
    // While waiting: when the rule breaks if nothing more arrives.
    std::optional<Clock::time_point> deadline(Clock::time_point now) const;
    // The cause of the failure: "the transfer was too slow: fewer than 1024 bytes received in 60 s".
    std::string failureText() const;

private:
    // Waiting time from the first wait up to `now`.
    Clock::duration waitedBy(Clock::time_point now) const;
    // The waiting time by which the rule breaks if nothing more arrives.
    Clock::duration brokenBy() const;

    MinimumRate rule_;
    Clock::duration waitedBefore_{};                 // the waits that have ended
    std::optional<Clock::time_point> waitingSince_;  // the wait going on
    // Arrivals as (waiting time, bytes received so far with them), only the newest ones
    // that the last `rule_.bytes` bytes came with: at most that many entries.
    std::deque<std::pair<Clock::duration, std::uint64_t>> arrivals_;
    std::uint64_t total_ = 0;
};

}  // namespace http
