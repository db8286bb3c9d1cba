#pragma once
// Name lookups against name servers that cannot serve them, the way an offline workstation
// meets them: a child process gets a private view of the resolver's configuration that
// names either a loopback name-server address where nothing listens, or a loopback name
// server that answers every query with a server failure. Only a system that lets a test
// give a process name servers of its own can do this; elsewhere the run is unavailable.
#include <functional>
#include <optional>
#include <string>

enum class UnusableResolver { nothingListens, serverFailure };

struct ResolverRun {
    std::optional<std::string> output;  // what the body returned (or how it failed to), when it could run
    std::string unavailable;            // otherwise why not, for a skipped test
};

// Runs `body` in a child process whose name lookups go to a resolver of `kind`, and hands
// back the text it returned.
ResolverRun runWithUnusableResolver(UnusableResolver kind, const std::function<std::string()>& body);
