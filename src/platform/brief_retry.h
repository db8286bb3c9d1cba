#pragma once
// Another program's brief hold on a file: an on-access scanner, the search indexer or a
// backup agent opens a file that was just written, or that is about to go, for a moment.
// A call that such a hold makes fail is tried again, for about two seconds in all, so that
// a lasting fault still ends soon.
#include <chrono>
#include <thread>

namespace platform {

inline constexpr int briefHoldAttempts = 40;
inline constexpr std::chrono::milliseconds briefHoldPause{50};

// Calls `attempt`, which returns an error code (Code{} for success), until it succeeds,
// fails with a code that `isBriefHold` does not accept, or has been tried
// briefHoldAttempts times; returns the last code.
template <typename Attempt, typename IsBriefHold>
auto retryBriefly(Attempt attempt, IsBriefHold isBriefHold, std::chrono::milliseconds pause = briefHoldPause) {
    auto code = attempt();
    for (int tries = 1; code != decltype(code){} && isBriefHold(code) && tries < briefHoldAttempts; ++tries) {
        std::this_thread::sleep_for(pause);
        code = attempt();
    }
    return code;
}

}  // namespace platform
