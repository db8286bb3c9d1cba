/*
 * Runs an HTTP exchange on libcurl hop by hop: send() checks the request, gives each hop an
 * Exchange of its own and waits for its head, then either follows the redirect itself or hands
 * that Exchange to the response body, which reads the rest of the transfer from it. Headers,
 * proxy, method and body are settled here for each hop. During a call the client's options are
 * only read, and what changes from hop to hop is local to send().
 */
#include <algorithm>
#include <cstdlib>

#include "platform/http_curl_posix.h"

namespace http {
namespace {

using curl::Exchange;
using curl::HopRequest;
using curl::UrlParts;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isLoopback(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    return host.starts_with("127.") &&
           std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// The proxy for one request: the variable of its scheme, except for the local machine,
// which is never reached through a proxy. NO_PROXY is left to libcurl.
std::string proxyFor(const ProxyChoice& choice, const UrlParts& target) {
    if (choice.source == ProxyChoice::Source::none || isLoopback(target.host)) return "";
    return target.scheme == "https" ? choice.httpsProxy : choice.httpProxy;
}

bool hasLineBreak(const std::string& text) {
    // The length 3 is given because the NUL would otherwise end the set of characters and not be
    // searched for itself.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

MaybeFailure checkHeaders(const std::vector<Header>& headers) {
    for (const Header& header : headers) {
        // A colon ends the name on the wire, so one inside it would push the rest of the name into
        // the value.
        if (header.name.empty() || hasLineBreak(header.name) || header.name.find(':') != std::string::npos) {
            return Failure("invalid header field name \"" + header.name + "\"");
        }
        if (hasLineBreak(header.value)) return Failure("invalid header field value for \"" + header.name + "\"");
    }
    return std::nullopt;
}

ExchangeFailure otherFailure(const std::string& method, const std::string& url, std::string cause) {
    ExchangeFailure failure;
    failure.operation = curl::operationName(method);
    failure.url = url;
    failure.cause = std::move(cause);
    return failure;
}

// The response body: the rest of the final exchange's transfer.
class BodyReader final : public ByteReader {
public:
    explicit BodyReader(std::unique_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}

    Expected<std::size_t> read(std::span<char> buffer) override {
        if (!exchange_) return Failure("read of a closed response body");
        return exchange_->read(buffer);
    }

    // Drops the Exchange, whether read to its end or not; a second close does nothing, and a read
    // after it fails.
    MaybeFailure close() override {
        exchange_.reset();
        return std::nullopt;
    }

private:
    std::unique_ptr<Exchange> exchange_;
};

// The declared length of the body as the reader will give it: unknown when it is chunked
// or decoded on the way.
std::int64_t contentLengthOf(const Response& response, bool decoded, const std::string& method) {
    // These two statuses carry no body, so a declared length is ignored. After a HEAD it can still
    // be reported, though no body follows.
    if (method != "HEAD" && (response.status == 204 || response.status == 304)) return 0;
    if (decoded || response.header("Transfer-Encoding")) return -1;
    const std::optional<std::string> declared = response.header("Content-Length");
    // An empty value is sorted out here because strtoll would turn it into a valid-looking 0.
    if (!declared || declared->empty()) return -1;
    char* end = nullptr;
    const long long length = std::strtoll(declared->c_str(), &end, 10);
    // Text left after the number, as in "12, 12", makes the length unknown, and so does a negative
    // number.
    return (*end == 0 && length >= 0) ? length : -1;
}

}  // namespace

struct Client::State {
    ClientOptions options;
};

Client::Client(ClientOptions options) : state_(std::make_unique<State>(State{std::move(options)})) {
    curl::initialiseLibrary();
}

Client::~Client() = default;

MaybeFailure checkRequest(const Request& request) {
    const Expected<UrlParts> target = curl::parseUrl(request.url);
    if (!target) return target.failure();
    if (MaybeFailure bad = checkHeaders(request.headers)) return bad;
    return checkHeaders(request.originHeaders);
}

std::variant<Response, ExchangeFailure> Client::send(const Request& request, const StopContext& context) {
    const ClientOptions& options = state_->options;
    if (MaybeFailure bad = checkRequest(request)) return otherFailure(request.method, request.url, bad->text());
    const UrlParts origin = *curl::parseUrl(request.url);

    HopRequest hop{request.method, request.url, {}, request.body, !request.body.empty(), "", options.proxy.noProxy};
    for (int followed = 0;; ++followed) {
        // Dereferenced without a check: checkRequest has parsed the first URL, and each later one
        // is parsed below before it becomes hop.url.
        const UrlParts target = *curl::parseUrl(hop.url);
        // Starts afresh on each hop, so that origin headers added for one hop do not stay for the
        // next; a redirect back to the origin gets them again.
        hop.headers = request.headers;
        // The origin's own headers (a key, say) never go to another scheme, host or port.
        if (target.sameOrigin(origin)) {
            hop.headers.insert(hop.headers.end(), request.originHeaders.begin(), request.originHeaders.end());
        }
        hop.proxy = proxyFor(options.proxy, target);

        auto exchange = std::make_unique<Exchange>(options, hop, context);
        if (!exchange->awaitHead()) return curl::classify(exchange->error(), request.method, hop.url);

        const curl::Head& head = exchange->head();
        Response response;
        response.headers = head.headers;
        const std::optional<std::string> location = response.header("Location");
        // A redirect status without a Location, or with an empty one, is returned to the caller as
        // the final response.
        if (isRedirect(head.status) && location && !location->empty()) {
            const Expected<std::string> next = curl::resolveUrl(hop.url, *location);
            if (!next) return otherFailure(request.method, hop.url, next.failure().text());
            // `followed` counts the redirects already taken: with maxRedirects 9, the tenth
            // redirect arrives when it is 9 and fails as "stopped after 10 redirects", naming the
            // URL that was not requested.
            if (followed == options.maxRedirects) {
                return otherFailure(request.method, *next,
                                    "stopped after " + std::to_string(options.maxRedirects + 1) + " redirects");
            }
            if (const Expected<UrlParts> parsed = curl::parseUrl(*next); !parsed) {
                return otherFailure(request.method, *next, parsed.failure().text());
            }
            // 301, 302 and 303 go on as a GET without body (a HEAD stays a HEAD); 307 and
            // 308 repeat the request as it was.
            if (head.status != 307 && head.status != 308) {
                if (hop.method != "HEAD") hop.method = "GET";
                // Nothing sets this back, so a 307 that comes after a 302 also goes on without the
                // body.
                hop.sendBody = false;
            }
            hop.url = *next;
            continue;
        }

        response.status = head.status;
        response.statusText = head.statusText;
        response.contentLength = contentLengthOf(response, exchange->bodyDecoded(), hop.method);
        // Status, headers and length are taken before this line, since the Exchange that holds the
        // head now belongs to the body.
        response.body = std::make_unique<BodyReader>(std::move(exchange));
        return response;
    }
}

}  // namespace http
