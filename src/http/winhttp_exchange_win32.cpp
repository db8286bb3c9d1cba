#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "http/name_lookup.h"
#include "http/rate_watch.h"
#include "http/url.h"
#include "http/winhttp_win32.h"
#include "platform/wide_text_win32.h"

namespace http::winhttp {
namespace {

DWORD milliseconds(std::chrono::milliseconds duration) {
    return static_cast<DWORD>(std::max<long long>(1, duration.count()));
}

class WinHttpExchange final : public Exchange {
public:
    WinHttpExchange(const ClientOptions& options, HopRequest request, const StopContext& context)
        : options_(options),
          request_(std::move(request)),
          target_(*parseUrl(request_.url)),
          context_(context),
          rate_(options.minimumRate) {}

    ~WinHttpExchange() override {
        stopWatch_.reset();  // waits for a close in progress
        closeRequest();
    }

    std::variant<Head, TransportError> awaitHead() override {
        if (std::optional<TransportError> failed = send()) return *failed;
        HINTERNET request = currentRequest();
        if (std::optional<TransportError> failed = receiveHead(request)) return *failed;
        // A proxy that asks who we are is answered once for each scheme it can take.
        for (int round = 0; round < 2 && statusOf(request) == HTTP_STATUS_PROXY_AUTH_REQ &&
                            answerProxyChallenge(request, request_.proxy, options_.proxyBasicAllowed, schemesTried_);
             ++round) {
            if (std::optional<TransportError> failed = sendRequest(request)) return *failed;
            if (std::optional<TransportError> failed = receiveHead(request)) return *failed;
        }

        Head head;
        const DWORD status = statusOf(request);
        head.status = static_cast<int>(status);
        const std::string reason = platform::toUtf8(queryText(request, WINHTTP_QUERY_STATUS_TEXT).value_or(L""));
        head.statusText = std::to_string(status) + (reason.empty() ? "" : " " + reason);
        head.headers = headersOf(platform::toUtf8(queryText(request, WINHTTP_QUERY_RAW_HEADERS_CRLF).value_or(L"")));
        return head;
    }

    std::variant<std::size_t, TransportError> read(std::span<char> buffer) override {
        if (buffer.empty()) return std::size_t{0};
        HINTERNET request = currentRequest();
        // A synchronous read may wait until the whole buffer is full; asking first what
        // has arrived hands over each part as it comes, and lets the idle limit see it.
        beginWait(request, WINHTTP_OPTION_RECEIVE_TIMEOUT);
        DWORD available = 0;
        if (request == nullptr || !WinHttpQueryDataAvailable(request, &available)) {
            return failure(GetLastError(), Phase::answering);
        }
        DWORD got = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), available));
        if (available > 0 && !WinHttpReadData(request, buffer.data(), wanted, &got)) {
            return failure(GetLastError(), Phase::answering);
        }
        if (!endWait(got)) return tooSlow();
        return static_cast<std::size_t>(got);
    }

private:
    enum class Phase { sending, answering };

    static void CALLBACK onStatus(HINTERNET, DWORD_PTR self, DWORD status, LPVOID information, DWORD length) {
        if (self == 0) return;
        auto* exchange = reinterpret_cast<WinHttpExchange*>(self);
        if (status == WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER) exchange->connected_ = true;
        if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && information != nullptr && length >= sizeof(DWORD)) {
            exchange->secureFailure_ = *static_cast<DWORD*>(information);
        }
    }

    static DWORD statusOf(HINTERNET request) {
        DWORD status = 0;
        DWORD size = sizeof status;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        return status;
    }

    // The wait for the answer begins: the receive limit is the idle limit, or the time the
    // minimum rate has left when that is shorter.
    void beginWait(HINTERNET request, DWORD option) {
        const auto now = RateWatch::Clock::now();
        rate_.waitBegins(now);
        auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(options_.idleTimeout);
        rateCut_ = false;
        if (const std::optional<RateWatch::Clock::time_point> deadline = rate_.deadline(now)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
            if (left < limit) {
                limit = std::max(std::chrono::milliseconds(1), left);
                rateCut_ = true;
            }
        }
        const DWORD value = milliseconds(limit);
        if (request != nullptr) WinHttpSetOption(request, option, const_cast<DWORD*>(&value), sizeof value);
    }

    // The wait is over with `received` bytes; false when the minimum rate broke before they
    // came (a WinHTTP that keeps the receive limit it opened the connection with cannot be
    // cut short at the moment it breaks, only when the next piece comes).
    bool endWait(std::size_t received) {
        const auto now = RateWatch::Clock::now();
        const bool kept = !rate_.brokenAt(now);
        rate_.received(received, now);
        rate_.waitEnds(now);
        return kept;
    }

    TransportError tooSlow() const { return TransportError::of(TransportError::Kind::timeout, rate_.failureText()); }

    // Waits for the head; WinHTTP tells nothing of it until it is whole, so the whole head
    // has to come within what the minimum rate allows.
    std::optional<TransportError> receiveHead(HINTERNET request) {
        beginWait(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT);
        beginWait(request, WINHTTP_OPTION_RECEIVE_TIMEOUT);
        if (request == nullptr || !WinHttpReceiveResponse(request, nullptr)) {
            return failure(GetLastError(), Phase::answering);
        }
        if (!endWait(queryText(request, WINHTTP_QUERY_RAW_HEADERS_CRLF).value_or(L"").size())) return tooSlow();
        return std::nullopt;
    }

    HINTERNET currentRequest() {
        std::lock_guard lock(requestMutex_);
        return requestHandle_;
    }

    void closeRequest() {
        std::lock_guard lock(requestMutex_);
        if (requestHandle_ != nullptr) WinHttpCloseHandle(requestHandle_);
        requestHandle_ = nullptr;
    }

    // Opens the handles, applies the limits and sends the request with its body.
    std::optional<TransportError> send() {
        session_ = openSession(request_.proxy, options_.requireTls12);
        if (!session_) return failure(GetLastError(), Phase::sending);
        connection_.reset(WinHttpConnect(session_.get(), platform::toWide(target_.host).c_str(),
                                         static_cast<INTERNET_PORT>(target_.port), 0));
        if (!connection_) return failure(GetLastError(), Phase::sending);
        HINTERNET request =
            WinHttpOpenRequest(connection_.get(), platform::toWide(request_.method).c_str(),
                               platform::toWide(target_.target).c_str(), nullptr, WINHTTP_NO_REFERER,
                               WINHTTP_DEFAULT_ACCEPT_TYPES, target_.scheme == "https" ? WINHTTP_FLAG_SECURE : 0);
        if (request == nullptr) return failure(GetLastError(), Phase::sending);
        {
            std::lock_guard lock(requestMutex_);
            requestHandle_ = request;
        }
        stopWatch_ = std::make_unique<StopCallback>(context_, [this] { closeRequest(); });
        if (context_.stopped()) return TransportError::of(TransportError::Kind::canceled);

        // Redirects are the client's to follow; cookies, credentials and kept-alive
        // connections have no place in this program's exchanges, except that a proxy's
        // challenge is answered (which takes the connection's life to finish).
        DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
        if (request_.proxy.empty()) disabled |= WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_KEEP_ALIVE;
        WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);
        DWORD_PTR self = reinterpret_cast<DWORD_PTR>(this);
        WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &self, sizeof self);
        WinHttpSetStatusCallback(request, &WinHttpExchange::onStatus,
                                 WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER | WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
        // While the request is sent, a receive is the TLS handshake's; afterwards the idle
        // limit bounds every wait for the answer.
        const DWORD connectLimit = milliseconds(options_.connectTimeout);
        const DWORD handshakeLimit = milliseconds(options_.tlsHandshakeTimeout);
        const DWORD idleLimit = milliseconds(options_.idleTimeout);
        WinHttpSetTimeouts(request, static_cast<int>(connectLimit), static_cast<int>(connectLimit),
                           static_cast<int>(idleLimit),
                           static_cast<int>(target_.scheme == "https" ? handshakeLimit : idleLimit));
        // Some WinHTTP implementations bound the wait for the answer's head by this limit
        // alone, as it stood when the connection was opened.
        WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, const_cast<DWORD*>(&idleLimit),
                         sizeof idleLimit);

        std::wstring headers;
        for (const Header& header : request_.headers)
            headers += platform::toWide(header.name + ": " + header.value + "\r\n");
        if (!headers.empty() && !WinHttpAddRequestHeaders(request, headers.c_str(), static_cast<DWORD>(-1),
                                                          WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            return failure(GetLastError(), Phase::sending);
        }
        return sendRequest(request);
    }

    // Sends the request with its body (again, after a proxy's challenge).
    std::optional<TransportError> sendRequest(HINTERNET request) {
        const bool withBody = request_.sendBody || request_.method == "POST";
        void* body = withBody && !request_.body.empty() ? request_.body.data() : WINHTTP_NO_REQUEST_DATA;
        const DWORD length = withBody ? static_cast<DWORD>(request_.body.size()) : 0;
        if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, length, length, 0)) {
            return failure(GetLastError(), Phase::sending);
        }
        return std::nullopt;
    }

    FailureScene scene(Phase phase) const {
        FailureScene scene;
        scene.sending = phase == Phase::sending;
        scene.connected = connected_;
        scene.https = target_.scheme == "https";
        scene.rateCut = rateCut_;
        scene.rateText = rate_.failureText();
        scene.target = target_.authority();
        scene.peer = target_.authority();
        scene.connectionHost = target_.host;
        scene.connectionPort = target_.port;
        if (!request_.proxy.empty()) {
            const Expected<UrlParts> proxy = parseProxyAddress(request_.proxy);
            scene.peer = proxyForDisplay(request_.proxy);
            if (proxy) {
                scene.connectionHost = proxy->host;
                scene.connectionPort = proxy->port;
            }
        }
        scene.secureFailure = secureFailure_;
        return scene;
    }

    // WinHTTP only says that a name did not resolve; the resolver, asked within the
    // connection's limit and the stop context, tells whether it does not exist.
    TransportError lookupFailure(const std::string& host) {
        const NameLookup lookup = lookUpHost(host, options_.connectTimeout, context_);
        switch (lookup.outcome) {
            case NameLookup::Outcome::canceled:
                return TransportError::of(TransportError::Kind::canceled);
            case NameLookup::Outcome::timedOut:
                return TransportError::of(TransportError::Kind::timeout,
                                          "dial tcp: lookup " + host + ": " + lookup.text);
            case NameLookup::Outcome::notFound:
                return TransportError::lookup(host, true, lookup.text);
            case NameLookup::Outcome::found:
                return TransportError::lookup(host, false, "lookup failed");
            case NameLookup::Outcome::failed:
            case NameLookup::Outcome::unavailable:  // judged by lookUpHost already
                break;
        }
        return TransportError::lookup(host, false, lookup.text);
    }

    TransportError failure(DWORD error, Phase phase) {
        if (context_.stopped() || error == ERROR_WINHTTP_OPERATION_CANCELLED) {
            return TransportError::of(TransportError::Kind::canceled);
        }
        const FailureScene seen = scene(phase);
        if (error == ERROR_WINHTTP_NAME_NOT_RESOLVED) return lookupFailure(seen.connectionHost);
        if (error == ERROR_WINHTTP_CANNOT_CONNECT) return connectFailure(seen, options_, context_);
        return transportErrorOf(error, seen, options_);
    }

    const ClientOptions options_;
    HopRequest request_;
    const UrlParts target_;
    const StopContext& context_;

    Handle session_;
    Handle connection_;
    std::mutex requestMutex_;
    HINTERNET requestHandle_ = nullptr;  // closed by the stop watch or at the end
    std::unique_ptr<StopCallback> stopWatch_;
    std::atomic<bool> connected_{false};
    std::atomic<DWORD> secureFailure_{0};
    RateWatch rate_;
    bool rateCut_ = false;    // the running wait's limit is the minimum rate's
    DWORD schemesTried_ = 0;  // the proxy authentication schemes answered so far
};

}  // namespace

std::unique_ptr<Exchange> openExchange(const ClientOptions& options, HopRequest request, const StopContext& context) {
    return std::make_unique<WinHttpExchange>(options, std::move(request), context);
}

}  // namespace http::winhttp
