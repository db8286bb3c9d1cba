// The HTTP client against a loopback HTTPS server: the certificate is verified.
#include <gtest/gtest.h>

#include "http/client_exchanges.h"
#include "support/https_test_server.h"

namespace {

TEST(HttpClient, TlsIsVerified) {
    HttpsTestServer server;
    server.serveFixed("/secure", 200, "secret data");

    Outcome untrusted = sendRequest(get(server.url("/secure")));
    const http::ExchangeFailure& failure = failureOf(untrusted);
    EXPECT_EQ(failure.kind, http::ExchangeFailure::Kind::other);
    EXPECT_NE(failure.cause.find("certificate"), std::string::npos) << failure.cause;

    http::ClientOptions trusting = quickOptions();
    trusting.caFile = server.caFile();
    trusting.requireTls12 = true;
    Outcome trusted = sendRequest(get(server.url("/secure")), trusting);
    EXPECT_EQ(bodyOf(responseOf(trusted)), "secret data");
}

}  // namespace
