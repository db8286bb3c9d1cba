#pragma once
// A host name lookup that a time limit and the stop context cut short (the resolver
// itself cannot be interrupted: a lookup that is given up on finishes unseen), and that
// tells a name that does not exist from one that could not be looked up.
// Internal to src/platform/.
#include <chrono>
#include <string>
#include <vector>

#include "common/stop_context.h"

namespace http {

struct NameLookup {
    enum class Outcome { found, notFound, timedOut, failed, canceled };
    Outcome outcome = Outcome::failed;
    std::vector<std::string> addresses;  // found: numeric addresses, IPv6 without brackets
    std::string text;                    // otherwise: what went wrong, "no such host"
};

NameLookup lookUpHost(const std::string& host, std::chrono::milliseconds limit, const StopContext& context);

// The system resolver's answer, waited for without limit (one file per system). An
// answer found without a usable address is taken as no such host by lookUpHost.
NameLookup resolveName(const std::string& host);

// The answer for a name that does not exist.
NameLookup noSuchHost();

}  // namespace http
