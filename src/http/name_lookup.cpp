/*
 * Bounds a name lookup by a time limit and a stop context by running resolveName() on a detached
 * thread. lookUpHost() waits on the shared state until the answer, a stop or the limit comes, and
 * may return while the thread still runs.
 */
#include "http/name_lookup.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace http {
namespace {

// What the lookup thread and the waiter share; the thread keeps it alive past a waiter
// that has given up.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    NameLookup answer;
};

}  // namespace

NameLookup noSuchHost() {
    NameLookup answer;
    answer.outcome = NameLookup::Outcome::notFound;
    answer.text = "no such host";
    return answer;
}

NameLookup judgedUnavailable(NameLookup answer, std::chrono::steady_clock::duration waited) {
    if (answer.outcome != NameLookup::Outcome::unavailable) return answer;
    // The time waited decides: unavailable after 1.2 s becomes timedOut, after 0.2 s failed.
    answer.outcome = waited >= std::chrono::seconds(1) ? NameLookup::Outcome::timedOut : NameLookup::Outcome::failed;
    return answer;
}

NameLookup lookUpHost(const std::string& host, std::chrono::milliseconds limit, const StopContext& context) {
    auto pending = std::make_shared<PendingLookup>();
    std::thread([pending, host] {
        const auto startedAt = std::chrono::steady_clock::now();
        NameLookup answer = resolveName(host);
        if (answer.outcome == NameLookup::Outcome::found && answer.addresses.empty()) answer = noSuchHost();
        answer = judgedUnavailable(std::move(answer), std::chrono::steady_clock::now() - startedAt);
        std::lock_guard lock(pending->mutex);
        pending->answer = std::move(answer);
        pending->done = true;
        pending->changed.notify_all();
    }).detach();

    // Registered before the lock below is taken: the callback locks the same mutex, so running at
    // once on this thread it would otherwise block itself.
    const StopCallback wake(context, [&pending] {
        std::lock_guard lock(pending->mutex);
        pending->changed.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    const bool ended = pending->changed.wait_for(lock, limit, [&] { return pending->done || context.stopped(); });
    // A finished answer wins even if the context has stopped too; past this line, ended can only
    // mean a stop.
    if (pending->done) return pending->answer;
    NameLookup givenUp;
    givenUp.outcome = ended ? NameLookup::Outcome::canceled : NameLookup::Outcome::timedOut;
    givenUp.text = ended ? "context canceled" : "lookup timed out";
    return givenUp;
}

}  // namespace http
