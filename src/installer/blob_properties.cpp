/*
 * Asks for a blob's properties with a HEAD request and turns the answer into its ETag and
 * Content-MD5 values, or into a failure whose text names the request. Failed exchanges and a few
 * statuses are tried again after a pause, which comes from the retry policy or from the server's
 * Retry-After. The stop context is passed to each request and each pause, so a stop ends the loop
 * in either.
 */
#include "installer/blob_properties.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>

#include "common/printable_text.h"

namespace {

constexpr std::array retriedStatuses = {408, 429, 500, 502, 503, 504};

bool isRetriedStatus(int status) {
    return std::find(retriedStatuses.begin(), retriedStatuses.end(), status) != retriedStatuses.end();
}

std::string requestName(const std::string& blobUrl) { return "Get Blob Properties HEAD " + blobUrl; }

Failure statusFailure(const std::string& blobUrl, const http::Response& response) {
    // The reason phrase and the error code are the peer's words: escaped, they can neither
    // steer the console nor forge a log entry.
    std::string text = requestName(blobUrl) + ": RESPONSE " + escapeControlCharacters(response.statusText);
    // The answer to a HEAD request carries no body, so the service's error code can only come from
    // this header.
    if (auto code = response.header("x-ms-error-code")) text += ", ERROR CODE: " + escapeControlCharacters(*code);
    return Failure(text);
}

// Retry-After as a number of seconds; an HTTP date is not sent by the blob service.
std::optional<std::chrono::seconds> retryAfter(const http::Response& response) {
    const std::optional<std::string> value = response.header("Retry-After");
    if (!value) return std::nullopt;
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
    // The whole value has to be a number: "120" gives 120 seconds, while "1.5" or a date gives
    // none and the policy's own delay applies.
    if (error != std::errc() || end != value->data() + value->size() || seconds < 0) return std::nullopt;
    return std::chrono::seconds(seconds);
}

// Spreads out clients that failed together: a delay of 1000 ms becomes 800 to 1300 ms.
std::chrono::milliseconds jittered(std::chrono::milliseconds delay) {
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_real_distribution<double> factor(0.8, 1.3);
    return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(delay.count()) * factor(random)));
}

}  // namespace

http::ClientOptions blobClientOptions() {
    http::ClientOptions options;
    options.connectTimeout = std::chrono::seconds(30);
    options.requireTls12 = true;
    options.proxy = http::proxyFromEnvironment();
    options.proxyBasicAllowed = http::proxyBasicAllowedByEnvironment();
    return options;
}

Expected<BlobProperties> getBlobProperties(http::Client& client, const std::string& blobUrl, const StopContext& context,
                                           const BlobRetryPolicy& policy) {
    const http::Request request{
        .method = "HEAD",
        .url = blobUrl,
        .headers = {{"x-ms-version", "2023-11-03"}, {"Accept", "application/xml"}},
        .originHeaders = {},
        .body = {},
    };
    for (std::size_t attempt = 0;; ++attempt) {
        auto outcome = client.send(request, context);
        std::optional<Failure> failure;
        std::optional<std::chrono::milliseconds> pause;
        // Each delay allows one retry, so two delays mean at most three requests and an empty list
        // means one.
        const bool canRetry = attempt < policy.delays.size();
        if (auto* exchangeFailure = std::get_if<http::ExchangeFailure>(&outcome)) {
            failure = Failure(requestName(blobUrl) + ": " + exchangeFailure->text());
            if (context.stopped() || !canRetry) return *failure;
        } else {
            http::Response& response = std::get<http::Response>(outcome);
            if (response.body) (void)response.body->close();
            if (response.status == 200) {
                // A missing header is no failure here. Content-MD5 keeps all its values so that
                // the caller can see repeats that differ.
                return BlobProperties{response.header("ETag"), response.headerValues("Content-MD5")};
            }
            failure = statusFailure(blobUrl, response);
            if (!isRetriedStatus(response.status) || !canRetry) return *failure;
            if (auto wanted = retryAfter(response)) {
                // Asking again sooner than the server wants would be pointless, so a longer wait
                // fails at once: with a limit of 60 s, Retry-After 120 ends the loop.
                if (*wanted > policy.longestPause) return *failure;
                pause = *wanted;
            }
        }
        // The jittered delay is computed even when `pause` is set, so `attempt` must be a valid
        // index; the `canRetry` returns above ensure that. The limit applies after the jitter,
        // which can lengthen a delay.
        const auto delay =
            std::min<std::chrono::milliseconds>(pause.value_or(jittered(policy.delays[attempt])), policy.longestPause);
        if (!context.sleepFor(delay)) {
            return Failure(requestName(blobUrl) + ": context canceled");
        }
    }
}

// Drops the first and last character: "0x8D" in quotes becomes 0x8D, and a bare pair of quotes an
// empty string. An absent or shorter value gives none.
std::optional<std::string> unquotedETag(const BlobProperties& properties) {
    if (!properties.eTag || properties.eTag->size() < 2) return std::nullopt;
    return properties.eTag->substr(1, properties.eTag->size() - 2);
}
