#include "report/upload_status.h"

#include <array>
#include <string>
#include <string_view>
#include <variant>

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

// Reads the body to its end, handing each piece to `keep`; stops at the first failure.
template <typename Keep>
MaybeFailure readBody(ByteReader& body, Keep&& keep) {
    std::array<char, 16 * 1024> buffer{};
    for (;;) {
        Expected<std::size_t> count = body.read(buffer);
        if (!count) return count.failure();
        if (*count == 0) return std::nullopt;
        keep(std::string_view(buffer.data(), *count));
    }
}

MaybeFailure judgeResponse(http::Response& response) {
    switch (classifyStatus(response.status)) {
        case StatusClass::success: {
            if (response.body) {
                if (MaybeFailure failure = readBody(*response.body, [](std::string_view) {})) return failure;
            }
            logEntry("Azure Post Status: " + response.statusText + " \r\n");
            return std::nullopt;
        }
        case StatusClass::clientError: {
            // A body cut short still says something about the refusal: use what arrived.
            std::string text;
            if (response.body) {
                (void)readBody(*response.body, [&text](std::string_view piece) { text.append(piece); });
            }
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
                          const std::string& status, const std::string& installLog,
                          const StatusEndpoint& endpoint, http::Client& client) {
    const std::string body = statusBody({.name = host,
                                         .agency = hostAgency(host),
                                         .set = set,
                                         .status = status,
                                         .log = installLog});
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
