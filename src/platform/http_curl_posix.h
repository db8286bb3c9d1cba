#pragma once
// The libcurl side of the HTTP client: one exchange is one request on an easy handle of
// its own, driven through a multi handle of its own so that every wait can look at the
// stop context. Internal to src/platform/.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "platform/http.h"

namespace http::curl {

// Makes sure libcurl's global state exists (once per process, thread-safe).
void initialiseLibrary();

// A parsed absolute http or https URL.
struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case, IPv6 without brackets
    long port = 0;       // the scheme's default port when the URL names none
    bool sameOrigin(const UrlParts& other) const {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};
// Fails with a cause that reads like `parse "x": ...` or `unsupported protocol scheme "ftp"`.
Expected<UrlParts> parseUrl(const std::string& url);
// `location` resolved against `base`.
Expected<std::string> resolveUrl(const std::string& base, const std::string& location);
// The host of a URL or of a proxy address without scheme ("proxy:3128"); "" if none.
std::string hostOf(const std::string& address);
// "host:port" of such an address, with the scheme's default port when it names none.
std::string authorityOf(const std::string& address);

// What one request of a chain sends.
struct HopRequest {
    std::string method;
    std::string url;
    std::vector<Header> headers;
    std::string body;
    bool sendBody = false;
    std::string proxy;    // "" for a direct connection
    std::string noProxy;  // hosts that bypass `proxy`
};

// What libcurl reported when a transfer ended badly.
struct TransferError {
    CURLcode code = CURLE_OK;
    std::string text;        // libcurl's own text for it
    int systemError = 0;     // the errno of the failed socket call, or 0
    std::string peer;        // "address:port" of the peer (or proxy) it was talking to
    std::string lookupHost;  // the name it could not resolve
    bool canceled = false;   // the stop context ended the transfer
};

// The failure as callers see it: kind, socket operation and a cause that reads naturally.
ExchangeFailure classify(const TransferError& error, const std::string& method, const std::string& url);
// "Get" for "GET".
std::string operationName(const std::string& method);

struct Head {
    int status = 0;
    std::string statusText;
    std::vector<Header> headers;
};

class Exchange {
public:
    // Only `context` must outlive the exchange.
    Exchange(const ClientOptions& options, HopRequest request, const StopContext& context);
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Drives the transfer until the final response head has arrived (true) or the
    // transfer has ended without one (false; see error()).
    bool awaitHead();
    const Head& head() const { return head_; }
    // Whether libcurl decodes a content coding for this response.
    bool bodyDecoded() const;

    // Reads body bytes into `buffer`; 0 at the end of the body.
    Expected<std::size_t> read(std::span<char> buffer);

    const TransferError& error() const { return error_; }
    const HopRequest& request() const { return request_; }

private:
    void setTransport(const ClientOptions& options);
    void setMethodAndBody();
    void setHeaders();
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    size_t takeHeaderLine(std::string_view line);
    size_t takeBody(const char* data, size_t length);

    // Drives libcurl until `ready()` holds or the transfer has ended; false when the
    // transfer ended badly or the stop context ended.
    template <typename Ready>
    bool driveUntil(Ready ready);
    void noteFinished(CURLcode code);

    HopRequest request_;
    bool decodesBody_;
    const StopContext& context_;

    std::unique_ptr<CURL, void (*)(CURL*)> easy_;
    std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi_;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList_;
    char errorText_[CURL_ERROR_SIZE] = {};

    Head head_;
    bool headComplete_ = false;

    // Body bytes go straight into the reader's buffer while a read waits; what does not
    // fit waits here, up to a bound, after which the transfer is paused.
    std::span<char> target_;
    std::size_t targetFilled_ = 0;
    std::vector<char> spill_;
    std::size_t spillTaken_ = 0;
    bool paused_ = false;

    bool finished_ = false;
    TransferError error_;
};

}  // namespace http::curl
