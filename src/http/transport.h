#pragma once
// What the HTTP client asks of a transport (libcurl on POSIX, WinHTTP on Windows): one
// request without redirects, its response head, its body, and a failure described in
// the transport-free terms that the client classifies. Everything else (redirects, the
// origin's own headers, header checks, proxy choice, failure classification) lives in
// plain code above it, the same for every transport. Internal to src/http/.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "http/client.h"

namespace http {

// One request of a redirect chain.
struct HopRequest {
    std::string method;
    std::string url;  // absolute, checked by parseUrl
    std::vector<Header> headers;
    std::string body;
    bool sendBody = false;
    std::string proxy;  // "host:port" or "http://host:port"; "" for a direct connection
};

struct Head {
    int status = 0;
    std::string statusText;  // "200 OK"
    std::vector<Header> headers;
};

// Why an exchange ended without its answer, as the transport saw it.
struct TransportError {
    enum class Kind {
        canceled,    // the stop context ended
        timeout,     // a limit ran out (connection, handshake, idle, name lookup)
        nameLookup,  // a host name did not resolve
        connect,     // a socket operation failed: connect, read or write
        read,
        write,
        protocol,  // the peer's answer broke HTTP (status line, chunked coding, ...)
        other,     // certificates, TLS, anything else
    };
    Kind kind = Kind::other;
    std::string text;             // timeout, protocol, other: the cause as it reads
    std::string peer;             // connect, read, write: "address:port" of the peer or proxy
    std::string systemText;       // connect, read, write: the system's text, "connection refused"
    std::string lookupHost;       // nameLookup: the name that did not resolve
    bool lookupNotFound = false;  // nameLookup: the resolver said the name does not exist

    static TransportError of(Kind kind, std::string text = {}) {
        TransportError error;
        error.kind = kind;
        error.text = std::move(text);
        return error;
    }
    static TransportError socket(Kind kind, std::string peer, std::string systemText) {
        TransportError error = of(kind);
        error.peer = std::move(peer);
        error.systemText = std::move(systemText);
        return error;
    }
    static TransportError lookup(std::string host, bool notFound, std::string text) {
        TransportError error = of(Kind::nameLookup, std::move(text));
        error.lookupHost = std::move(host);
        error.lookupNotFound = notFound;
        return error;
    }
};

// The failure as callers see it, for a request of `method` to `url`.
ExchangeFailure classify(const TransportError& error, const std::string& method, const std::string& url);
// "Get" for "GET".
std::string operationName(const std::string& method);
// "1 s", "250 ms": how the time limits read in failure texts.
std::string durationText(std::chrono::milliseconds duration);

// One request in flight. Only the stop context handed to open() must outlive it.
class Exchange {
public:
    virtual ~Exchange() = default;
    // Waits for the final (non-1xx) response head.
    virtual std::variant<Head, TransportError> awaitHead() = 0;
    // Reads body bytes into `buffer`; 0 at the end of the body.
    virtual std::variant<std::size_t, TransportError> read(std::span<char> buffer) = 0;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Safe to call from several threads at once.
    virtual std::unique_ptr<Exchange> open(HopRequest request, const StopContext& context) = 0;
    // What an auto-config script or auto-detection names for `url` (see AutoProxyLookup
    // in http/proxy.h); a system without them cannot tell.
    virtual std::optional<std::string> autoProxyFor(const std::string& /*url*/, const ProxyChoice& /*choice*/) {
        return std::nullopt;
    }
};

// The transport of this system, bound to the client's time limits, trust and TLS rules.
std::unique_ptr<Transport> makeTransport(const ClientOptions& options);

}  // namespace http
