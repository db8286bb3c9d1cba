#pragma once
// The HTTP client (one exchange at a time per call, a streaming response body), with the
// failure kinds that callers tell apart: time-out, host name lookup, socket operation,
// anything else.
#include <chrono>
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
    enum class Source { none, environment };
    Source source = Source::none;
    std::string httpProxy;   // HTTP_PROXY or http_proxy
    std::string httpsProxy;  // HTTPS_PROXY or https_proxy
    std::string noProxy;     // NO_PROXY or no_proxy
};
// The standard proxy variables, in either case; `source` is environment when HTTP_PROXY
// or HTTPS_PROXY is set.
ProxyChoice proxyFromEnvironment();

struct ClientOptions {
    std::chrono::seconds connectTimeout{30};
    // Not every transport can bound the handshake apart from the connection; where it
    // cannot, connectTimeout covers both.
    std::optional<std::chrono::seconds> tlsHandshakeTimeout;
    bool requireTls12 = false;
    // Redirects followed in one chain; the one after the last fails the exchange.
    int maxRedirects = 9;
    ProxyChoice proxy;
    // Extra trusted roots (tests); the system's trusted roots otherwise.
    std::string caFile;
    // Ask for a compressed body and decode it before it is read.
    bool acceptEncoding = true;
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
    std::string operation;  // the method with only its first letter in capitals: "Get"
    std::string url;        // the URL of the request that failed
    std::string cause;      // "context canceled", "stopped after 10 redirects", ...
    std::string lookupHost;        // nameLookup: the name that was looked up
    bool lookupNotFound = false;   // nameLookup: the resolver said the name does not exist
    std::string socketOperation;   // socket: "dial", "read" or "write"
    std::string socketCause;       // socket: that operation's own failure

    // The operation, a blank, the URL in double quotes, ": " and the cause.
    std::string text() const { return operation + " \"" + url + "\": " + cause; }
};

struct Response {
    int status = 0;
    std::string statusText;           // "200 OK"
    std::int64_t contentLength = -1;  // -1 when unknown (or when the body is decoded)
    std::vector<Header> headers;
    std::unique_ptr<ByteReader> body;

    // The first header of that name, compared case-insensitively.
    std::optional<std::string> header(std::string_view name) const;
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
