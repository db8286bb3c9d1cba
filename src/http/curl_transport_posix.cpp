// The libcurl transport: its library set-up, and libcurl's failures told in the client's
// transport-free terms.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "http/curl_posix.h"

namespace http {
namespace curl {
namespace {

// The system's text for an errno value, starting in lower case: "connection refused".
std::string systemText(int error) {
    char buffer[256];
    std::string text = strerror_r(error, buffer, sizeof buffer);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string peerOf(CURL* easy) {
    char* address = nullptr;
    long port = 0;
    if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &address) != CURLE_OK || address == nullptr || *address == 0) {
        return "";
    }
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &port);
    std::string host(address);
    if (host.find(':') != std::string::npos) host = std::string("[").append(address).append("]");
    return host + ":" + std::to_string(port);
}

// A failed socket operation; one that timed out is a time-out.
TransportError socketError(TransportError::Kind kind, int systemError, const std::string& libraryText,
                           const std::string& peer, const char* operation) {
    if (systemError == ETIMEDOUT) {
        return TransportError::of(TransportError::Kind::timeout,
                                  std::string(operation) + " tcp " + peer + ": " + systemText(systemError));
    }
    return TransportError::socket(kind, peer, systemError != 0 ? systemText(systemError) : libraryText);
}

class CurlTransport final : public Transport {
public:
    explicit CurlTransport(const ClientOptions& options) : options_(options) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    std::unique_ptr<Exchange> open(HopRequest request, const StopContext& context) override {
        return std::make_unique<CurlExchange>(options_, std::move(request), context);
    }

private:
    const ClientOptions options_;
};

}  // namespace

void CurlExchange::noteFinished(CURLcode code) {
    if (code == CURLE_OK) {
        finished_ = true;
        return;
    }
    // The library may quote the proxy address; its credentials never reach a failure text.
    const std::string text =
        withProxySecretMasked(errorText_[0] != 0 ? errorText_ : curl_easy_strerror(code), request_.proxy);
    long systemError = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &systemError);
    std::string peer = peerOf(easy_.get());
    if (peer.empty()) peer = request_.proxy.empty() ? target_.authority() : proxyForDisplay(request_.proxy);
    const int error = static_cast<int>(systemError);

    using Kind = TransportError::Kind;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return fail(TransportError::of(Kind::timeout, text));
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            // The name was looked up before the transfer began; libcurl failing it again
            // says nothing about whether it exists.
            return fail(TransportError::lookup(connectionHost_, false, "lookup failed"));
        case CURLE_COULDNT_CONNECT:
            return fail(socketError(Kind::connect, error, text, peer, "dial"));
        case CURLE_SEND_ERROR:
            return fail(socketError(Kind::write, error, text, peer, "write"));
        case CURLE_RECV_ERROR:
            // libcurl's own decoding of the chunked coding fails as a receive error with
            // no system error behind it: the peer broke the protocol.
            if (error == 0 && std::strstr(text.c_str(), "chunked") != nullptr) {
                return fail(TransportError::of(Kind::protocol, "malformed HTTP response: " + text));
            }
            return fail(socketError(Kind::read, error, text, peer, "read"));
        case CURLE_WEIRD_SERVER_REPLY:
            return fail(TransportError::of(Kind::protocol, "malformed HTTP response: " + text));
        case CURLE_GOT_NOTHING:
            return fail(TransportError::of(Kind::protocol, "the server closed the connection without answering"));
        default:
            return fail(TransportError::of(Kind::other, text));
    }
}

}  // namespace curl

std::unique_ptr<Transport> makeTransport(const ClientOptions& options) {
    return std::make_unique<curl::CurlTransport>(options);
}

}  // namespace http
