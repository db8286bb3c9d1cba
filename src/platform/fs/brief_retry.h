#pragma once
// Another program's brief hold on a file: an on-access scanner, the search indexer or a
// backup agent opens a file that was just written, or that is about to go, for a moment.
// A call that such a hold makes fail is tried again, for about two seconds in all, so that
// a lasting fault still ends soon.
#include <chrono>
#include <functional>
#include <thread>

namespace platform {

inline constexpr int briefHoldRetries = 40;
inline constexpr std::chrono::milliseconds briefHoldPause{50};

// The retries of one whole operation, however many calls it makes: a tree of a thousand
// files that stay refused waits about two seconds, not two seconds for each.
struct BriefHoldBudget {
    int retriesLeft = briefHoldRetries;
    std::chrono::milliseconds pause = briefHoldPause;
};

// A scanner reads a whole archive of a GiB or more before it lets go of it: the
// archive's rename waits up to 30 s, in pauses long enough to be worth a line in the log
// each.
inline constexpr BriefHoldBudget archiveHoldBudget{120, std::chrono::milliseconds(250)};

// Told of each pause before it is taken, with the code that caused it, for a caller
// that logs its waits.
template <typename Code>
using BeforePause = std::function<void(Code code, std::chrono::milliseconds pause)>;

// Calls `attempt`, which returns an error code (Code{} for success), until it succeeds,
// fails with a code that `isBriefHold` does not accept, or `budget` is spent; returns the
// last code.
template <typename Attempt, typename IsBriefHold>
auto retryBriefly(Attempt attempt, IsBriefHold isBriefHold, BriefHoldBudget& budget,
                  const BeforePause<decltype(attempt())>& beforePause = {}) {
    auto code = attempt();
    while (code != decltype(code){} && isBriefHold(code) && budget.retriesLeft > 0) {
        --budget.retriesLeft;
        if (beforePause) beforePause(code, budget.pause);
        std::this_thread::sleep_for(budget.pause);
        code = attempt();
    }
    return code;
}

}  // namespace platform
