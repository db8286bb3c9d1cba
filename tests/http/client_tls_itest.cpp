// The HTTP client against a loopback HTTPS server: the certificate is verified, and what
// came over TLS never leads to plain HTTP.
#include <gtest/gtest.h>

#include "http/client_exchanges.h"
#include "support/http_test_server.h"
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

TEST(HttpClient, RedirectFromHttpsToHttpIsRefused) {
    HttpTestServer plain;
    plain.serveFixed("/archive.zip", 200, "in the clear");
    HttpsTestServer server;
    server.serveRedirect("/archive.zip", 302, plain.url("/archive.zip"));
    server.serveRedirect("/moved.zip", 301, server.url("/secure.zip"));
    server.serveFixed("/secure.zip", 200, "still private");
    http::ClientOptions trusting = quickOptions();
    trusting.caFile = server.caFile();

    Outcome refused = sendRequest(get(server.url("/archive.zip")), trusting);
    const http::ExchangeFailure& failure = failureOf(refused);
    EXPECT_EQ(failure.kind, http::ExchangeFailure::Kind::other);
    EXPECT_EQ(failure.text(), "Get \"" + server.url("/archive.zip") +
                                  "\": refused to follow a redirect from https to http (\"" +
                                  plain.url("/archive.zip") + "\")");
    EXPECT_TRUE(plain.requests().empty());

    Outcome followed = sendRequest(get(server.url("/moved.zip")), trusting);
    EXPECT_EQ(bodyOf(responseOf(followed)), "still private");
}

}  // namespace
