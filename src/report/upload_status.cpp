#include "report/upload_status.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "common/printable_text.h"
#include "log/logger.h"
#include "platform/console.h"
#include "report/host_agency.h"
#include "report/status_body.h"
#include "report/upload_outcome.h"

namespace {

// Closes the response body on every way out, whatever was read of it.
class BodyCloser {
public:
    explicit BodyCloser(ByteReader* body) : body_(body) {}
    ~BodyCloser() {
        if (body_ != nullptr) (void)body_->close();
    }
    BodyCloser(const BodyCloser&) = delete;
    BodyCloser& operator=(const BodyCloser&) = delete;

private:
    ByteReader* body_;
};

// The most of a refusal's body that goes into its error: enough to say why, never
// enough to fill the daily log.
constexpr std::size_t keptRefusalBytes = 1024;
// The most of a success's body that is read before it is let go unread.
constexpr std::size_t discardedSuccessBytes = 64 * 1024;

struct BodyStart {
    std::string text;  // at most the limit's worth of the body's first bytes
    bool cut = false;  // the body went on beyond them
    MaybeFailure failure;
};

// Reads the body's first `limit` bytes, and one more to learn whether it goes on; the
// rest is never read. Stops at the first failure.
BodyStart readBodyStart(ByteReader& body, std::size_t limit) {
    BodyStart start;
    std::array<char, 16 * 1024> buffer{};
    while (start.text.size() <= limit) {
        const std::size_t wanted = std::min(buffer.size(), limit + 1 - start.text.size());
        Expected<std::size_t> count = body.read(std::span<char>(buffer.data(), wanted));
        if (!count) {
            start.failure = count.failure();
            break;
        }
        if (*count == 0) break;
        start.text.append(buffer.data(), *count);
    }
    if (start.text.size() > limit) {
        start.cut = true;
        start.text.resize(limit);
    }
    return start;
}

// `text` without a UTF-8 sequence that the cut left unfinished at its end.
std::string withoutTornCharacter(std::string text) {
    const auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; };
    // Back over at most three continuation bytes to the byte that leads the last character.
    std::size_t end = text.size();
    for (int stepped = 0; stepped < 3 && end > 0 && isContinuation(text[end - 1]); ++stepped) --end;
    if (end == 0) return text;
    const std::size_t leadAt = end - 1;
    const auto lead = static_cast<unsigned char>(text[leadAt]);
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    if (text.size() - leadAt < length) text.resize(leadAt);
    return text;
}

// A refusal's body as its error shows it: the first KiB, escaped like any text from
// outside, with "…" where it was cut.
std::string refusalText(ByteReader& body) {
    // A body cut short still says something about the refusal: use what arrived.
    const BodyStart start = readBodyStart(body, keptRefusalBytes);
    if (!start.cut) return escapeControlCharacters(start.text);
    return escapeControlCharacters(withoutTornCharacter(start.text)) + "\u2026";
}

MaybeFailure judgeResponse(http::Response& response) {
    switch (classifyStatus(response.status)) {
        case StatusClass::success: {
            if (response.body) {
                if (MaybeFailure failure = readBodyStart(*response.body, discardedSuccessBytes).failure) return failure;
            }
            logEntry("Azure Post Status: " + escapeControlCharacters(response.statusText) + " \r\n");
            return std::nullopt;
        }
        case StatusClass::clientError: {
            const std::string text = response.body ? refusalText(*response.body) : "";
            return Failure("client error (" + std::to_string(response.status) + "): " + text);
        }
        case StatusClass::serverError:
            return Failure("server error (" + std::to_string(response.status) + "): temporary issue");
        case StatusClass::unexpected:
            break;
    }
    return Failure("unexpected status code: " + std::to_string(response.status));
}

}  // namespace

MaybeFailure UploadStatus(const StopContext& ctx, const std::string& host, const std::string& set,
                          const std::string& status, const std::string& installLog, const StatusEndpoint& endpoint,
                          http::Client& client) {
    const std::string body =
        statusBody({.name = host, .agency = hostAgency(host), .set = set, .status = status, .log = installLog});
    logEntry("Sending to Azure: " + body + " \r\n");

    const http::Request request{
        .method = "POST",
        .url = endpoint.endpoint + "/api/apiPost",
        .headers = {{"Content-Type", "application/json"}},
        // The key admits the call; it must never follow a redirect to another origin.
        .originHeaders = {{"x-functions-key", endpoint.functionKey}},
        .body = body,
    };
    // An endpoint that is no http or https URL, or a key that would break the header
    // block, fails here: nothing is sent and nothing is written.
    if (MaybeFailure unusable = http::checkRequest(request)) return unusable;

    std::variant<http::Response, http::ExchangeFailure> outcome = client.send(request, ctx);
    if (auto* failure = std::get_if<http::ExchangeFailure>(&outcome)) {
        platform::writeOut(operationLine(*failure));
        return exchangeError(*failure);
    }
    http::Response& response = std::get<http::Response>(outcome);
    const BodyCloser closer(response.body.get());
    return judgeResponse(response);
}
