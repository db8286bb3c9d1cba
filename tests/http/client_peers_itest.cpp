// The HTTP client against peers that fight back: trickling ones, proxies that want
// credentials, and answers whose texts are hostile.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/client_exchanges.h"
#include "support/http_test_server.h"
#include "support/wine.h"

namespace {

using namespace std::chrono_literals;
using Trickle = HttpTestServer::Trickle;

// A minimum rate of 256 bytes a second, and an idle limit far beyond the test's length.
http::ClientOptions rateOptions() {
    http::ClientOptions options = quickOptions();
    options.idleTimeout = 30s;
    options.minimumRate = {256, 1s};
    return options;
}

const std::string tooSlow = "the transfer was too slow: fewer than 256 bytes received in 1 s";

// Every way a peer can trickle, a piece every 200 ms (a few bytes a second, far below the
// rate, and never idle for long), ends in a time-out that says what happened, long before
// the idle limit.
TEST(HttpClientPeers, ATricklingPeerFailsTheMinimumRate) {
    struct Case {
        const char* what;
        Trickle kind;
        std::string piece;
    };
    const Case cases[] = {
        {"a byte of the body", Trickle::body, "b"},
        {"a header line", Trickle::headerLines, "X-Wait: 1\r\n"},
        {"an interim answer", Trickle::interimAnswers, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.kind != Trickle::body && runningUnderWine()) {
            // Wine's WinHTTP times each receive of a head on its own, tells nothing of the head
            // until it is whole, and takes a head that stops coming for a whole one (then
            // reads past its own buffer); Windows bounds the whole head by its limit.
            std::cout << "skipped under Wine: " << c.what << "\n";
            continue;
        }
        HttpTestServer server;
        server.serveTrickle("/trickle", c.kind, c.piece, 200ms, 1000);
        const auto startedAt = std::chrono::steady_clock::now();
        Outcome outcome = sendRequest(get(server.url("/trickle")), rateOptions());
        std::string text;
        if (auto* response = std::get_if<http::Response>(&outcome)) {
            ASSERT_EQ(c.kind, Trickle::body) << "the head came although it never ended";
            Expected<std::string> body = readAll(*response->body);
            ASSERT_FALSE(body.ok());
            text = body.failure().text();
        } else {
            EXPECT_EQ(failureOf(outcome).kind, http::ExchangeFailure::Kind::timeout);
            text = failureOf(outcome).text();
        }
        EXPECT_EQ(text, "Get \"" + server.url("/trickle") + "\": " + tooSlow);
        EXPECT_LT(std::chrono::steady_clock::now() - startedAt, 20s);
        server.release();
    }
}

TEST(HttpClientPeers, ASlowPeerAboveTheMinimumRateIsServedWhole) {
    HttpTestServer server;
    // 100 bytes every 200 ms: 500 bytes a second for two seconds, twice the window.
    server.serveTrickle("/slow", Trickle::body, std::string(100, 's'), 200ms, 10);
    Outcome outcome = sendRequest(get(server.url("/slow")), rateOptions());
    EXPECT_EQ(bodyOf(responseOf(outcome)), std::string(1000, 's'));
}

TEST(HttpClientPeers, BasicCredentialsGoToAProxyOnlyWhereAnAdministratorAllowsIt) {
    HttpTestServer proxy;
    // "user:s3cret" in Base64; the target's port may be written out or not.
    for (const char* target : {"http://archive.test/data.zip", "http://archive.test:80/data.zip"}) {
        proxy.serveProxyLogin(target, "Basic dXNlcjpzM2NyZXQ=", "via proxy");
    }
    http::ClientOptions options = quickOptions();
    options.proxy.source = http::ProxyChoice::Source::environment;
    options.proxy.httpProxy = "http://user:s3cret@127.0.0.1:" + std::to_string(proxy.port());

    // By default a Basic challenge gets nothing: it may be a server's 407 that the proxy
    // relays, and it would read the password.
    Outcome unanswered = sendRequest(get("http://archive.test/data.zip"), options);
    EXPECT_EQ(responseOf(unanswered).statusText, "407 Proxy Authentication Required");
    for (const RecordedRequest& request : proxy.requests()) EXPECT_FALSE(request.hasHeader("Proxy-Authorization"));

    options.proxyBasicAllowed = true;
    Outcome outcome = sendRequest(get("http://archive.test/data.zip"), options);
    EXPECT_EQ(bodyOf(responseOf(outcome)), "via proxy");
    const std::vector<RecordedRequest> asked = proxy.requests();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_FALSE(asked.front().hasHeader("Proxy-Authorization"));  // nothing sent before the challenge
    EXPECT_EQ(asked.back().header("Proxy-Authorization"), "Basic dXNlcjpzM2NyZXQ=");

    // Credentials the proxy refuses, or none that it can take, leave its refusal as the answer.
    for (const std::string& address : {"http://user:wrong@127.0.0.1:" + std::to_string(proxy.port()),
                                       "http://127.0.0.1:" + std::to_string(proxy.port())}) {
        SCOPED_TRACE(address);
        options.proxy.httpProxy = address;
        Outcome refused = sendRequest(get("http://archive.test/data.zip"), options);
        http::Response& refusal = responseOf(refused);
        EXPECT_EQ(refusal.statusText, "407 Proxy Authentication Required");
        EXPECT_EQ(bodyOf(refusal), "credentials, please");
    }
}

TEST(HttpClientPeers, AProxysCredentialsNeverReachAFailureText) {
    http::ClientOptions options = quickOptions();
    options.proxy.source = http::ProxyChoice::Source::environment;
    const std::string port = std::to_string(refusedPort());
    for (const std::string& proxy : {"http://user:s3cret@127.0.0.1:" + port, "user:s3cret@127.0.0.1:" + port,
                                     "http://user:s3cret@bad host:" + port}) {
        SCOPED_TRACE(proxy);
        options.proxy.httpProxy = proxy;
        Outcome outcome = sendRequest(get("http://archive.test/data.zip"), options);
        const std::string text = failureOf(outcome).text();
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_EQ(text.find("user:"), std::string::npos) << text;
    }
}

}  // namespace
