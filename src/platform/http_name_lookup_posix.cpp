/*
 * Looks up a host's addresses while holding the caller no longer than its time limit or a stop
 * allows. getaddrinfo cannot be interrupted, so it runs on a detached thread, and lookUpHost waits
 * for the answer, the stop or the limit, whichever comes first. Both sides meet in a
 * PendingLookup, whose mutex guards the answer and the done flag.
 */
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "platform/http_name_lookup.h"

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

std::string lowerFirst(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

NameLookup resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, the resolver would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    NameLookup answer;
    if (status != 0) {
        if (status == EAI_NONAME || status == EAI_NODATA) {
            answer.outcome = NameLookup::Outcome::notFound;
            answer.text = "no such host";
        } else {
            // EAI_AGAIN: the name servers did not answer in time.
            answer.outcome = status == EAI_AGAIN ? NameLookup::Outcome::timedOut : NameLookup::Outcome::failed;
            answer.text = lowerFirst(gai_strerror(status));
        }
        return answer;
    }
    answer.outcome = NameLookup::Outcome::found;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address = entry->ai_family == AF_INET6
                                  ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr)
                                  : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
        // The resolver's order of addresses is kept; one that cannot be written as text is left
        // out.
        if (inet_ntop(entry->ai_family, address, text, sizeof text) != nullptr) answer.addresses.emplace_back(text);
    }
    freeaddrinfo(found);
    // This keeps the rule that a found outcome carries at least one address.
    if (answer.addresses.empty()) {
        answer.outcome = NameLookup::Outcome::notFound;
        answer.text = "no such host";
    }
    return answer;
}

}  // namespace

NameLookup lookUpHost(const std::string& host, std::chrono::milliseconds limit, const StopContext& context) {
    auto pending = std::make_shared<PendingLookup>();
    std::thread([pending, host] {
        // The lookup runs before the mutex is taken; holding it meanwhile would keep the waiter
        // from giving up on time.
        NameLookup answer = resolve(host);
        std::lock_guard lock(pending->mutex);
        pending->answer = std::move(answer);
        pending->done = true;
        pending->changed.notify_all();
    }).detach();

    // Taking the mutex keeps the wake-up from falling between the waiter's check and its sleep.
    // The callback is declared before the lock below, so on return the mutex is released before
    // the callback is destroyed.
    const StopCallback wake(context, [&pending] {
        std::lock_guard lock(pending->mutex);
        pending->changed.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    const bool done = pending->changed.wait_for(lock, limit, [&] { return pending->done || context.stopped(); });
    // An answer that has arrived wins even if the context has stopped too. Past this line, a true
    // result of the wait can only mean a stop, and false means that the limit ran out.
    if (pending->done) return pending->answer;
    NameLookup given;
    given.outcome = done ? NameLookup::Outcome::canceled : NameLookup::Outcome::timedOut;
    given.text = done ? "context canceled" : "lookup timed out";
    return given;
}

}  // namespace http
