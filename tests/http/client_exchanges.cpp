#include "http/client_exchanges.h"

#include <gtest/gtest.h>

#include "common/stop_context.h"

http::ClientOptions quickOptions() {
    http::ClientOptions options;
    options.connectTimeout = std::chrono::seconds(5);
    return options;
}

Outcome sendRequest(const http::Request& request, http::ClientOptions options) {
    static StopContext neverStopped;
    http::Client client(std::move(options));
    return client.send(request, neverStopped);
}

http::Request get(const std::string& url) { return http::Request{"GET", url, {}, {}, {}}; }

http::Response& responseOf(Outcome& outcome) {
    if (auto* failure = std::get_if<http::ExchangeFailure>(&outcome)) ADD_FAILURE() << failure->text();
    return std::get<http::Response>(outcome);
}

const http::ExchangeFailure& failureOf(const Outcome& outcome) {
    if (std::holds_alternative<http::Response>(outcome)) ADD_FAILURE() << "the exchange did not fail";
    return std::get<http::ExchangeFailure>(outcome);
}

Expected<std::string> readAll(ByteReader& reader, std::size_t bufferSize) {
    std::string all;
    std::string buffer(bufferSize, '\0');
    for (;;) {
        Expected<std::size_t> got = reader.read(buffer);
        if (!got) return got.failure();
        if (*got == 0) return all;
        all.append(buffer.data(), *got);
    }
}

std::string bodyOf(http::Response& response) {
    Expected<std::string> body = readAll(*response.body);
    EXPECT_TRUE(body.ok()) << (body.ok() ? "" : body.failure().text());
    response.body->close();
    return body.ok() ? *body : "";
}
