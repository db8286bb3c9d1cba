#pragma once
// The HTTP client (one exchange at a time per call, a streaming response body), with the
// failure kinds that callers tell apart: time-out, host name lookup, socket operation,
// anything else.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/byte_reader.h"
#include "common/stop_context.h"

namespace http {

struct Header {
    std::string name;
    std::string value;
};

// Where a request's proxy comes from. Chosen once at process start.
struct ProxyChoice {
    enum class Source { none, environment, system };
    Source source = Source::none;

    // environment: the standard proxy variables.
    std::string httpProxy;   // HTTP_PROXY or http_proxy
    std::string httpsProxy;  // HTTPS_PROXY or https_proxy
    std::string noProxy;     // NO_PROXY or no_proxy

    // system: the system's proxy settings.
    bool autoDetect = false;    // ask the network for an auto-config script
    std::string autoConfigUrl;  // the auto-config script's address
    std::string fixedProxy;     // "host:port" for every scheme, or "http=host:port;https=host:port"
    std::string bypassList;     // "<local>;*.example.com;10.*"
};
// The standard proxy variables, in either case; `source` is environment when HTTP_PROXY
// or HTTPS_PROXY is set.
ProxyChoice proxyFromEnvironment();
// Whether the administrator allows Basic for proxies: MAPDATA_PROXY_ALLOW_BASIC=1.
bool proxyBasicAllowedByEnvironment();

// The least an exchange must bring while it waits for its peer: fewer than `bytes` in any
// `window` of waiting (head and body alike) ends it as a time-out. There is no limit on
// the whole transfer.
struct MinimumRate {
    std::size_t bytes = 1024;
    std::chrono::milliseconds window = std::chrono::seconds(60);
};

struct ClientOptions {
    // A connection attempt (name lookup included) gives up after this long.
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(30);
    // A TLS handshake gives up after this long, counted from the end of the connection.
    std::chrono::milliseconds tlsHandshakeTimeout = std::chrono::seconds(10);
    // While an answer is awaited, no byte received for this long ends the exchange: a
    // peer that has gone silent must not hold the program for good.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
    // A peer that trickles must not hold the program for good either.
    MinimumRate minimumRate;
    bool requireTls12 = false;
    // Redirects followed in one chain; the one after the last fails the exchange.
    int maxRedirects = 9;
    ProxyChoice proxy;
    // Whether a proxy's challenge may be answered with Basic. A 407 that a proxy relays
    // from a server cannot be told from the proxy's own, and Basic would hand that server
    // the proxy's password in the clear; only the schemes that never reveal it (Negotiate,
    // NTLM, Digest) are offered unless an administrator allows Basic.
    bool proxyBasicAllowed = false;
    // Extra trusted roots (tests); the system's trusted roots otherwise.
    std::string caFile;
};

struct Request {
    std::string method;  // "GET", "HEAD", "POST"
    std::string url;
    std::vector<Header> headers;
    // Sent only while the request goes to the scheme, host and port of `url`.
    std::vector<Header> originHeaders;
    std::string body;
};

struct ExchangeFailure {
    enum class Kind { timeout, nameLookup, socket, other };
    Kind kind = Kind::other;
    // Every member has a default, so that a failure names only the members of its kind.
    std::string operation{};        // the method with only its first letter in capitals: "Get"
    std::string url{};              // the URL of the request that failed
    std::string cause{};            // "context canceled", "stopped after 10 redirects", ...
    std::string lookupHost{};       // nameLookup: the name that was looked up
    bool lookupNotFound = false;    // nameLookup: the resolver said the name does not exist
    std::string socketOperation{};  // socket: "dial", "read" or "write"
    std::string socketCause{};      // socket: that operation's own failure

    // The operation, a blank, the URL in double quotes, ": " and the cause.
    std::string text() const { return operation + " \"" + url + "\": " + cause; }
};

// No transfer compression is asked for, and a body that comes in a content coding anyway
// fails when it is read: its bytes are not the resource.
struct Response {
    int status = 0;
    std::string statusText;           // "200 OK"
    std::int64_t contentLength = -1;  // -1 when unknown
    std::vector<Header> headers;
    std::unique_ptr<ByteReader> body;

    // The first header of that name, compared case-insensitively.
    std::optional<std::string> header(std::string_view name) const;
    // Every header of that name, in the order received: for a header whose repeats must
    // agree.
    std::vector<std::string> headerValues(std::string_view name) const;
};

class Client {
public:
    explicit Client(ClientOptions options);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request, following redirects (301, 302, 303 as a GET without body; 307,
    // 308 with the same method and body), and returns once the final response's head has
    // arrived. The stop context cuts the exchange and the reading of the body short; it
    // must outlive the response body. Safe to call from several threads at once.
    std::variant<Response, ExchangeFailure> send(const Request& request, const StopContext& context);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Whether a request can be sent at all: an http or https URL with a host, and header
// names and values without line breaks. send() fails the same way for such a request.
MaybeFailure checkRequest(const Request& request);

// The one process-wide client of the download and the status report, configured once
// before its first use (defaultClient() without it gives a client with default options).
void configureDefaultClient(ClientOptions options);
Client& defaultClient();

}  // namespace http
