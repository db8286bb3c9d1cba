#pragma once
// A host name lookup that a time limit and the stop context cut short (the resolver
// itself cannot be interrupted: a lookup that is given up on finishes unseen), and that
// tells a name that does not exist from one that could not be looked up.
// Internal to src/http/.
#include <chrono>
#include <string>
#include <vector>

#include "common/stop_context.h"

namespace http {

struct NameLookup {
    // `unavailable` comes only from resolveName: the name servers could not be reached or
    // failed (EAI_AGAIN, WSATRY_AGAIN), which lookUpHost turns into `timedOut` when the
    // resolver waited for them and into `failed` when it gave up at once.
    enum class Outcome { found, notFound, timedOut, failed, canceled, unavailable };
    Outcome outcome = Outcome::failed;
    std::vector<std::string> addresses;  // found: numeric addresses, IPv6 without brackets
    std::string text;                    // otherwise: what went wrong, "no such host"
};

NameLookup lookUpHost(const std::string& host, std::chrono::milliseconds limit, const StopContext& context);

// The answer `unavailable` as lookUpHost gives it after `waited`: a resolver waits at least
// a second for a name server before it gives up on it, so a quicker answer means that
// none could be asked (no network, a refused or failing server) and no limit ran out.
NameLookup judgedUnavailable(NameLookup answer, std::chrono::steady_clock::duration waited);

// The system resolver's answer, waited for without limit (one file per system). An
// answer found without a usable address is taken as no such host by lookUpHost.
NameLookup resolveName(const std::string& host);

// The answer for a name that does not exist.
NameLookup noSuchHost();

}  // namespace http
