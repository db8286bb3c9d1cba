#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "http/name_lookup.h"
#include "http/url.h"
#include "http/winhttp_win32.h"
#include "platform/wide_text_win32.h"

namespace http::winhttp {
namespace {

DWORD milliseconds(std::chrono::milliseconds duration) {
    return static_cast<DWORD>(std::max<long long>(1, duration.count()));
}

bool isCertificateError(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            return true;
        default:
            return false;
    }
}

std::optional<std::wstring> queryText(HINTERNET request, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// "Name: value" lines after the status line.
std::vector<Header> headersOf(const std::string& raw) {
    std::vector<Header> headers;
    std::size_t start = raw.find('\n');
    while (start != std::string::npos && start + 1 < raw.size()) {
        const std::size_t end = raw.find('\n', start + 1);
        const std::string_view line = trimmed(std::string_view(raw).substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            headers.push_back(Header{std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1)))});
        }
        start = end;
    }
    return headers;
}

class WinHttpExchange final : public Exchange {
public:
    WinHttpExchange(const ClientOptions& options, HopRequest request, const StopContext& context)
        : options_(options), request_(std::move(request)), target_(*parseUrl(request_.url)), context_(context) {}

    ~WinHttpExchange() override {
        stopWatch_.reset();  // waits for a close in progress
        closeRequest();
    }

    std::variant<Head, TransportError> awaitHead() override {
        if (std::optional<TransportError> failed = send()) return *failed;
        HINTERNET request = currentRequest();
        if (request == nullptr || !WinHttpReceiveResponse(request, nullptr)) return failure(GetLastError(), Phase::answering);

        Head head;
        DWORD status = 0;
        DWORD size = sizeof status;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &size, WINHTTP_NO_HEADER_INDEX);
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
        DWORD available = 0;
        if (request == nullptr || !WinHttpQueryDataAvailable(request, &available)) {
            return failure(GetLastError(), Phase::answering);
        }
        if (available == 0) return std::size_t{0};
        DWORD got = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), available));
        if (!WinHttpReadData(request, buffer.data(), wanted, &got)) return failure(GetLastError(), Phase::answering);
        return static_cast<std::size_t>(got);
    }

private:
    enum class Phase { sending, answering };

    static void CALLBACK onStatus(HINTERNET, DWORD_PTR self, DWORD status, LPVOID, DWORD) {
        if (status == WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER && self != 0) {
            reinterpret_cast<WinHttpExchange*>(self)->connected_ = true;
        }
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
        connection_.reset(WinHttpConnect(session_.get(), platform::toWide(target_.host).c_str(), static_cast<INTERNET_PORT>(target_.port), 0));
        if (!connection_) return failure(GetLastError(), Phase::sending);
        HINTERNET request = WinHttpOpenRequest(connection_.get(), platform::toWide(request_.method).c_str(), platform::toWide(target_.target).c_str(),
                                               nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               target_.scheme == "https" ? WINHTTP_FLAG_SECURE : 0);
        if (request == nullptr) return failure(GetLastError(), Phase::sending);
        {
            std::lock_guard lock(requestMutex_);
            requestHandle_ = request;
        }
        stopWatch_ = std::make_unique<StopCallback>(context_, [this] { closeRequest(); });
        if (context_.stopped()) return TransportError::of(TransportError::Kind::canceled);

        // Redirects are the client's to follow; cookies, credentials and kept-alive
        // connections have no place in this program's exchanges.
        DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION |
                         WINHTTP_DISABLE_KEEP_ALIVE;
        WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);
        DWORD_PTR self = reinterpret_cast<DWORD_PTR>(this);
        WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &self, sizeof self);
        WinHttpSetStatusCallback(request, &WinHttpExchange::onStatus, WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER, 0);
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
        WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, const_cast<DWORD*>(&idleLimit), sizeof idleLimit);

        std::wstring headers;
        for (const Header& header : request_.headers) headers += platform::toWide(header.name + ": " + header.value + "\r\n");
        if (!headers.empty() &&
            !WinHttpAddRequestHeaders(request, headers.c_str(), static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            return failure(GetLastError(), Phase::sending);
        }
        const bool withBody = request_.sendBody || request_.method == "POST";
        void* body = withBody && !request_.body.empty() ? request_.body.data() : WINHTTP_NO_REQUEST_DATA;
        const DWORD length = withBody ? static_cast<DWORD>(request_.body.size()) : 0;
        if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, length, length, 0)) {
            return failure(GetLastError(), Phase::sending);
        }
        WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, const_cast<DWORD*>(&idleLimit), sizeof idleLimit);
        WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, const_cast<DWORD*>(&idleLimit), sizeof idleLimit);
        return std::nullopt;
    }

    std::string peer() const {
        if (request_.proxy.empty()) return target_.authority();
        const Expected<UrlParts> proxy = parseProxyAddress(request_.proxy);
        return proxy ? proxy->authority() : request_.proxy;
    }

    std::string connectionHost() const {
        if (request_.proxy.empty()) return target_.host;
        const Expected<UrlParts> proxy = parseProxyAddress(request_.proxy);
        return proxy ? proxy->host : request_.proxy;
    }

    // WinHTTP only says that a name did not resolve; the resolver, asked within the
    // connection's limit and the stop context, tells whether it does not exist.
    TransportError lookupFailure() {
        const std::string host = connectionHost();
        const NameLookup lookup = lookUpHost(host, options_.connectTimeout, context_);
        switch (lookup.outcome) {
            case NameLookup::Outcome::canceled:
                return TransportError::of(TransportError::Kind::canceled);
            case NameLookup::Outcome::timedOut:
                return TransportError::of(TransportError::Kind::timeout, "dial tcp: lookup " + host + ": " + lookup.text);
            case NameLookup::Outcome::notFound:
                return TransportError::lookup(host, true, lookup.text);
            case NameLookup::Outcome::found:
                return TransportError::lookup(host, false, "lookup failed");
            case NameLookup::Outcome::failed:
                break;
        }
        return TransportError::lookup(host, false, lookup.text);
    }

    TransportError failure(DWORD error, Phase phase) {
        using Kind = TransportError::Kind;
        if (context_.stopped() || error == ERROR_WINHTTP_OPERATION_CANCELLED) return TransportError::of(Kind::canceled);
        switch (error) {
            case ERROR_WINHTTP_TIMEOUT:
            case ERROR_TIMEOUT:
            case WSAETIMEDOUT:  // some WinHTTP implementations pass the socket's own on
                if (phase == Phase::sending && !connected_) {
                    return TransportError::of(Kind::timeout, "dial tcp " + peer() + ": no connection within " +
                                                                 durationText(options_.connectTimeout));
                }
                if (phase == Phase::sending && target_.scheme == "https") {
                    return TransportError::of(Kind::timeout, "TLS handshake with " + target_.authority() +
                                                                 " timed out after " + durationText(options_.tlsHandshakeTimeout));
                }
                return TransportError::of(Kind::timeout,
                                          "the transfer was idle for " + durationText(options_.idleTimeout) + ": nothing received");
            case ERROR_WINHTTP_NAME_NOT_RESOLVED:
                return lookupFailure();
            case ERROR_WINHTTP_CANNOT_CONNECT:
                return TransportError::socket(Kind::connect, peer(), "connection refused");
            case ERROR_WINHTTP_CONNECTION_ERROR:
                return TransportError::socket(phase == Phase::sending ? Kind::write : Kind::read, peer(),
                                              "connection reset by peer");
            case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
            case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
                return TransportError::of(Kind::protocol, "malformed HTTP response: " + errorText(error));
            default:
                if (isCertificateError(error)) {
                    return TransportError::of(Kind::other, "TLS certificate verification failed: " + errorText(error));
                }
                return TransportError::of(Kind::other, errorText(error));
        }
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
};

}  // namespace

std::unique_ptr<Exchange> openExchange(const ClientOptions& options, HopRequest request, const StopContext& context) {
    return std::make_unique<WinHttpExchange>(options, std::move(request), context);
}

}  // namespace http::winhttp
