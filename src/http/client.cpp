// The client's own rules, the same for every transport: requests are checked before
// anything is sent, redirects are followed here (so that the origin's own headers never
// leave it and the chain stays within its limit), each request gets its proxy, and
// transport failures are classified into the kinds that callers tell apart.
#include <cstdlib>

#include "common/printable_text.h"
#include "http/proxy.h"
#include "http/transport.h"
#include "http/url.h"

namespace http {
namespace {

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool hasForbiddenCharacter(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

MaybeFailure checkHeaders(const std::vector<Header>& headers) {
    for (const Header& header : headers) {
        if (header.name.empty() || hasForbiddenCharacter(header.name) ||
            header.name.find_first_of(": \t") != std::string::npos) {
            return Failure("invalid header field name \"" + header.name + "\"");
        }
        if (hasForbiddenCharacter(header.value))
            return Failure("invalid header field value for \"" + header.name + "\"");
    }
    return std::nullopt;
}

ExchangeFailure otherFailure(const std::string& method, const std::string& url, std::string cause) {
    ExchangeFailure failure;
    failure.operation = operationName(method);
    failure.url = url;
    failure.cause = std::move(cause);
    return failure;
}

// A content coding other than identity, or "" when the body comes as it is.
std::string contentCodingOf(const Response& response) {
    std::string coding = response.header("Content-Encoding").value_or("");
    for (char& c : coding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return coding == "identity" ? "" : coding;
}

// The response body: the rest of the final exchange.
class BodyReader final : public ByteReader {
public:
    BodyReader(std::unique_ptr<Exchange> exchange, std::string method, std::string url, std::string contentCoding,
               std::int64_t declaredLength)
        : exchange_(std::move(exchange)),
          method_(std::move(method)),
          url_(std::move(url)),
          contentCoding_(std::move(contentCoding)),
          declaredLength_(declaredLength) {}

    Expected<std::size_t> read(std::span<char> buffer) override {
        if (!exchange_) return Failure("read of a closed response body");
        std::variant<std::size_t, TransportError> got = exchange_->read(buffer);
        if (auto* error = std::get_if<TransportError>(&got)) return Failure(classify(*error, method_, url_).text());
        const std::size_t count = std::get<std::size_t>(got);
        received_ += static_cast<std::int64_t>(count);
        // Not every transport tells a body cut short from a whole one.
        if (count == 0 && declaredLength_ > received_) {
            return Failure(otherFailure(method_, url_,
                                        "the connection closed after " + std::to_string(received_) + " of the " +
                                            std::to_string(declaredLength_) + " bytes declared")
                               .text());
        }
        // No coding was asked for: bytes in one are not the resource, and a coded stream
        // cut short could not be told from a whole one.
        if (count > 0 && !contentCoding_.empty()) {
            exchange_.reset();
            return Failure(otherFailure(method_, url_,
                                        "the body came in content coding \"" + escapeControlCharacters(contentCoding_) +
                                            "\", which was not asked for")
                               .text());
        }
        return count;
    }

    MaybeFailure close() override {
        exchange_.reset();
        return std::nullopt;
    }

private:
    std::unique_ptr<Exchange> exchange_;
    std::string method_;
    std::string url_;
    std::string contentCoding_;
    std::int64_t declaredLength_;  // -1 when unknown
    std::int64_t received_ = 0;
};

// The declared length of the body as the reader will give it: unknown when it is chunked.
std::int64_t contentLengthOf(const Response& response, const std::string& method) {
    if (method != "HEAD" && (response.status == 204 || response.status == 304)) return 0;
    if (response.header("Transfer-Encoding")) return -1;
    const std::optional<std::string> declared = response.header("Content-Length");
    if (!declared || declared->empty()) return -1;
    char* end = nullptr;
    const long long length = std::strtoll(declared->c_str(), &end, 10);
    return (*end == 0 && length >= 0) ? length : -1;
}

// The request's URL, parsed, when the request may be sent.
Expected<UrlParts> checkedOrigin(const Request& request) {
    Expected<UrlParts> origin = parseUrl(request.url);
    if (!origin) return origin;
    if (MaybeFailure bad = checkHeaders(request.headers)) return *bad;
    if (MaybeFailure bad = checkHeaders(request.originHeaders)) return *bad;
    return origin;
}

}  // namespace

struct Client::State {
    ClientOptions options;
    std::unique_ptr<Transport> transport;
};

Client::Client(ClientOptions options) : state_(std::make_unique<State>()) {
    state_->transport = makeTransport(options);
    state_->options = std::move(options);
}

Client::~Client() = default;

MaybeFailure checkRequest(const Request& request) {
    const Expected<UrlParts> origin = checkedOrigin(request);
    if (!origin) return origin.failure();
    return std::nullopt;
}

std::variant<Response, ExchangeFailure> Client::send(const Request& request, const StopContext& context) {
    const ClientOptions& options = state_->options;
    Transport& transport = *state_->transport;
    const Expected<UrlParts> origin = checkedOrigin(request);
    if (!origin) return otherFailure(request.method, request.url, origin.failure().text());
    const AutoProxyLookup autoProxy = [&](const std::string& url) {
        return transport.autoProxyFor(url, options.proxy);
    };

    HopRequest hop{request.method, request.url, {}, request.body, !request.body.empty(), ""};
    UrlParts target = *origin;  // hop.url, parsed
    for (int followed = 0;; ++followed) {
        hop.headers = request.headers;
        // The origin's own headers (a key, say) never go to another scheme, host or port.
        if (target.sameOrigin(*origin)) {
            hop.headers.insert(hop.headers.end(), request.originHeaders.begin(), request.originHeaders.end());
        }
        hop.proxy = proxyFor(options.proxy, hop.url, target, autoProxy);

        std::unique_ptr<Exchange> exchange = transport.open(hop, context);
        std::variant<Head, TransportError> answer = exchange->awaitHead();
        if (auto* error = std::get_if<TransportError>(&answer)) return classify(*error, request.method, hop.url);

        Head& head = std::get<Head>(answer);
        Response response;
        response.headers = std::move(head.headers);
        const std::optional<std::string> location = response.header("Location");
        if (isRedirect(head.status) && location && !location->empty()) {
            const Expected<std::string> next = resolveUrl(hop.url, *location);
            if (!next) return otherFailure(request.method, hop.url, next.failure().text());
            // resolveUrl hands back only URLs that parse; were that ever to change, the
            // redirect fails here instead of throwing.
            const Expected<UrlParts> nextTarget = parseUrl(*next);
            if (!nextTarget) return otherFailure(request.method, hop.url, nextTarget.failure().text());
            // Whatever an https answer leads to must be as private as it was.
            if (target.scheme == "https" && nextTarget->scheme == "http") {
                return otherFailure(request.method, hop.url,
                                    "refused to follow a redirect from https to http (\"" + *next + "\")");
            }
            if (followed == options.maxRedirects) {
                return otherFailure(request.method, *next,
                                    "stopped after " + std::to_string(options.maxRedirects + 1) + " redirects");
            }
            // 301, 302 and 303 go on as a GET without body (a HEAD stays a HEAD); 307 and
            // 308 repeat the request as it was.
            if (head.status != 307 && head.status != 308) {
                if (hop.method != "HEAD") hop.method = "GET";
                hop.sendBody = false;
            }
            hop.url = *next;
            target = *nextTarget;
            continue;
        }

        response.status = head.status;
        response.statusText = std::move(head.statusText);
        response.contentLength = contentLengthOf(response, hop.method);
        response.body = std::make_unique<BodyReader>(std::move(exchange), request.method, hop.url,
                                                     hop.method == "HEAD" ? "" : contentCodingOf(response),
                                                     hop.method == "HEAD" ? 0 : response.contentLength);
        return response;
    }
}

}  // namespace http
