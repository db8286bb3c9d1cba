#pragma once
// The libcurl transport: one exchange is one request on an easy handle of its own, driven
// through a multi handle of its own, so that every wait can look at the stop context and
// at the client's time limits. Internal to src/http/.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "http/rate_watch.h"
#include "http/transport.h"
#include "http/url.h"

namespace http::curl {

class CurlExchange final : public Exchange {
public:
    CurlExchange(const ClientOptions& options, HopRequest request, const StopContext& context);
    ~CurlExchange() override;
    CurlExchange(const CurlExchange&) = delete;
    CurlExchange& operator=(const CurlExchange&) = delete;

    std::variant<Head, TransportError> awaitHead() override;
    std::variant<std::size_t, TransportError> read(std::span<char> buffer) override;

private:
    using Clock = std::chrono::steady_clock;

    // Looks up the host that the connection goes to (the proxy's, when there is one) and
    // hands its addresses to libcurl, so that the resolver is asked once, within the
    // connection's time limit and the stop context, and its answer is known exactly.
    std::optional<TransportError> resolveConnectionHost();
    void start();
    void setTransport();
    void setMethodAndBody();
    void setHeaders();
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onTrace(CURL* easy, curl_infotype type, char* data, size_t size, void* self);
    size_t takeHeaderLine(std::string_view line);
    size_t takeBody(const char* data, size_t length);

    // Drives libcurl until `ready()` holds or the transfer has ended; false when the
    // transfer ended badly, a time limit ran out or the stop context ended (see error_).
    template <typename Ready>
    bool driveUntil(Ready ready);
    // Ends the transfer with a time-out when the current phase has outrun its limit.
    bool limitRanOut(Clock::time_point now);
    void noteFinished(CURLcode code);
    void fail(TransportError error);

    const ClientOptions options_;  // a copy: the body may outlive the client
    HopRequest request_;
    UrlParts target_;
    std::string connectionHost_;  // the target's host, or the proxy's
    const StopContext& context_;

    std::unique_ptr<CURL, void (*)(CURL*)> easy_;
    std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi_;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList_;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> resolveList_;
    char errorText_[CURL_ERROR_SIZE] = {};

    // The phases that each have a limit of their own.
    Clock::time_point startedAt_;
    std::chrono::milliseconds connectLimit_{0};
    std::optional<Clock::time_point> connectedAt_;  // the TCP connection stands
    std::optional<Clock::time_point> readyAt_;      // and its TLS handshake, if any, is done
    Clock::time_point lastActivity_;                // a byte arrived, or a wait for one began
    RateWatch rate_;                                // from the moment the connection is ready

    Head head_;
    bool headComplete_ = false;
    bool challengeHeadEnded_ = false;  // a proxy's 407 head is whole; whether it is the answer is open

    // Body bytes go straight into the reader's buffer while a read waits; what does not
    // fit waits here, up to a bound, after which the transfer is paused.
    std::span<char> readTarget_;
    std::size_t targetFilled_ = 0;
    std::vector<char> spill_;
    std::size_t spillTaken_ = 0;
    bool paused_ = false;

    bool started_ = false;
    bool finished_ = false;
    std::optional<TransportError> error_;
};

}  // namespace http::curl
