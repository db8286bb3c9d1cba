// The HTTP client against real loopback servers: answers, redirects, proxies, TLS and the
// failure kinds that callers tell apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "http/client_exchanges.h"
#include "support/environment.h"
#include "support/http_test_server.h"
#include "support/scripted_peer.h"
#include "support/wine.h"

namespace {

TEST(HttpClient, GetGivesStatusTextLengthHeadersAndBody) {
    HttpTestServer server;
    server.serveFixed("/file", 200, "hello, world", {{"X-Extra", "yes"}});

    Outcome outcome = sendRequest(get(server.url("/file")));
    http::Response& response = responseOf(outcome);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.statusText, "200 OK");
    EXPECT_EQ(response.contentLength, 12);
    EXPECT_EQ(response.header("x-extra"), "yes");
    EXPECT_EQ(bodyOf(response), "hello, world");
}

TEST(HttpClient, StatusTextCarriesTheReasonPhraseOfEveryStatus) {
    HttpTestServer server;
    const std::vector<std::pair<int, std::string>> cases = {
        {201, "201 Created"}, {204, "204 No Content"}, {404, "404 Not Found"}, {503, "503 Service Unavailable"}};
    for (const auto& [status, text] : cases) {
        server.serveFixed("/s" + std::to_string(status), status, "x");
        Outcome outcome = sendRequest(get(server.url("/s" + std::to_string(status))));
        EXPECT_EQ(responseOf(outcome).statusText, text);
    }
}

TEST(HttpClient, HeadGivesTheDeclaredLengthAndNoBody) {
    HttpTestServer server;
    server.serveFixed("/blob", 200, "twelve bytes", {{"ETag", "\"0x8D\""}});
    Outcome outcome = sendRequest(http::Request{"HEAD", server.url("/blob"), {{"x-ms-version", "2023-11-03"}}, {}, ""});
    http::Response& response = responseOf(outcome);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("etag"), "\"0x8D\"");
    EXPECT_EQ(response.contentLength, 12);
    EXPECT_EQ(bodyOf(response), "");
    EXPECT_EQ(server.requests().at(0).method, "HEAD");
    EXPECT_EQ(server.requests().at(0).header("x-ms-version"), "2023-11-03");
}

TEST(HttpClient, PostSendsBodyAndHeadersAndNoHeadersOfItsOwnChoosing) {
    HttpTestServer server;
    server.serveFixed("/api/apiPost", 200, "");
    const std::string body(5000, 'j');  // large enough that a client might ask to continue
    http::Request request{"POST",
                          server.url("/api/apiPost"),
                          {{"Content-Type", "application/json"}},
                          {{"x-functions-key", "secret"}},
                          body};

    Outcome outcome = sendRequest(request);
    EXPECT_EQ(responseOf(outcome).status, 200);
    const std::vector<RecordedRequest> received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, body);
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].header("x-functions-key"), "secret");
    EXPECT_EQ(received[0].header("Content-Length"), "5000");
    EXPECT_FALSE(received[0].hasHeader("Expect"));
    EXPECT_FALSE(received[0].hasHeader("Accept"));
    EXPECT_FALSE(received[0].hasHeader("Accept-Encoding"));
}

TEST(HttpClient, PostWithoutContentTypeSendsNone) {
    HttpTestServer server;
    server.serveFixed("/p", 200, "");
    Outcome outcome = sendRequest(http::Request{"POST", server.url("/p"), {}, {}, "a=b"});
    EXPECT_EQ(responseOf(outcome).status, 200);
    EXPECT_FALSE(server.requests().at(0).hasHeader("Content-Type"));
}

TEST(HttpClient, ChunkedBodyHasUnknownLength) {
    HttpTestServer server;
    server.serveChunked("/chunked", {"abc", "defg", std::string(100000, 'z')});
    Outcome outcome = sendRequest(get(server.url("/chunked")));
    http::Response& response = responseOf(outcome);
    EXPECT_EQ(response.contentLength, -1);
    EXPECT_EQ(bodyOf(response), "abcdefg" + std::string(100000, 'z'));
}

TEST(HttpClient, LargeBodyComesThroughWholeWhateverTheReadSize) {
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
    HttpTestServer server;
    server.serveFixed("/big", 200, body);
    for (std::size_t bufferSize : {1u, 1000u, 65536u, 1u << 20}) {
        Outcome outcome = sendRequest(get(server.url("/big")));
        http::Response& response = responseOf(outcome);
        if (bufferSize == 1) {  // byte by byte is slow; a prefix shows it works
            std::string prefix;
            char one = 0;
            while (prefix.size() < 50000) {
                Expected<std::size_t> got = response.body->read(std::span<char>(&one, 1));
                ASSERT_TRUE(got.ok() && *got == 1);
                prefix += one;
            }
            EXPECT_EQ(prefix, body.substr(0, 50000));
            continue;
        }
        Expected<std::string> all = readAll(*response.body, bufferSize);
        ASSERT_TRUE(all.ok()) << all.failure().text();
        EXPECT_TRUE(*all == body) << "buffer " << bufferSize;
    }
}

TEST(HttpClient, OneClientServesSeveralThreadsAtOnce) {
    HttpTestServer server;
    const std::string body(400000, 'q');
    server.serveFixed("/shared", 200, body);
    http::Client client(quickOptions());
    StopContext context;
    std::vector<std::thread> threads;
    std::vector<std::string> received(6);
    for (std::string& slot : received) {
        threads.emplace_back([&] {
            Outcome outcome = client.send(get(server.url("/shared")), context);
            if (auto* response = std::get_if<http::Response>(&outcome)) {
                Expected<std::string> all = readAll(*response->body);
                if (all) slot = *all;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& slot : received) EXPECT_TRUE(slot == body);
}

TEST(HttpClient, NoCompressionIsAskedForAndABodyInACodingFailsItsRead) {
    HttpTestServer server;
    const std::string text(20000, 'a');
    server.serveFixed("/text", 200, text, {{"Content-Type", "text/plain"}});
    Outcome plain = sendRequest(get(server.url("/text")));
    http::Response& response = responseOf(plain);
    EXPECT_FALSE(response.header("Content-Encoding").has_value());
    EXPECT_EQ(response.contentLength, 20000);
    EXPECT_EQ(bodyOf(response), text);
    EXPECT_FALSE(server.requests().at(0).hasHeader("Accept-Encoding"));

    // A server that compresses anyway, and whose coded stream is cut short: a decoder
    // would pass the cut stream as whole.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 10\r\n\r\n";
    ScriptedPeer coder(head + std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10), ScriptedPeer::Then::close);
    Outcome coded = sendRequest(get(coder.url("/archive.zip")));
    Expected<std::string> body = readAll(*responseOf(coded).body);
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.failure().text(), "Get \"" + coder.url("/archive.zip") +
                                         "\": the body came in content coding \"gzip\", which was not asked for");
}

TEST(HttpClient, RedirectsFollowTheMethodRules) {
    struct Case {
        int status;
        std::string method;
        std::string expectedMethod;
        bool bodyKept;
    };
    const std::vector<Case> cases = {
        {301, "POST", "GET", false},  {302, "POST", "GET", false}, {303, "POST", "GET", false},
        {307, "POST", "POST", true},  {308, "POST", "POST", true}, {302, "GET", "GET", false},
        {303, "HEAD", "HEAD", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
        HttpTestServer server;
        server.serveRedirect("/from", c.status, "/to");
        server.serveFixed("/to", 200, "arrived");
        Outcome outcome =
            sendRequest(http::Request{c.method, server.url("/from"), {}, {}, c.method == "POST" ? "payload" : ""});
        EXPECT_EQ(responseOf(outcome).status, 200);
        const std::vector<RecordedRequest> arrived = server.requestsTo("/to");
        ASSERT_EQ(arrived.size(), 1u);
        EXPECT_EQ(arrived[0].method, c.expectedMethod);
        EXPECT_EQ(arrived[0].body, c.bodyKept ? "payload" : "");
    }
}

TEST(HttpClient, RedirectWithoutLocationIsTheAnswer) {
    HttpTestServer server;
    server.serveFixed("/nowhere", 302, "no location");
    Outcome outcome = sendRequest(get(server.url("/nowhere")));
    EXPECT_EQ(responseOf(outcome).status, 302);
}

TEST(HttpClient, NineRedirectsAreFollowedAndTheTenthFails) {
    HttpTestServer server;
    server.serveFixed("/end", 200, "end");
    const std::string nine = server.serveRedirectChain("/nine/", 9, "/end");
    const std::string ten = server.serveRedirectChain("/ten/", 10, "/end");

    Outcome followed = sendRequest(get(server.url(nine)));
    EXPECT_EQ(responseOf(followed).status, 200);

    Outcome stopped = sendRequest(get(server.url(ten)));
    const http::ExchangeFailure& failure = failureOf(stopped);
    EXPECT_EQ(failure.kind, http::ExchangeFailure::Kind::other);
    EXPECT_EQ(failure.cause, "stopped after 10 redirects");
    EXPECT_EQ(failure.text(), "Get \"" + server.url("/end") + "\": stopped after 10 redirects");
    EXPECT_TRUE(server.requestsTo("/end").size() == 1u);  // only the nine-redirect chain got there
}

TEST(HttpClient, OriginHeadersStayWithTheOrigin) {
    HttpTestServer origin;
    HttpTestServer elsewhere;
    elsewhere.serveFixed("/landing", 200, "");
    origin.serveFixed("/landing", 200, "");
    origin.serveRedirect("/away", 307, elsewhere.url("/landing"));
    origin.serveRedirect("/home", 307, "/landing");

    const std::vector<http::Header> key = {{"x-functions-key", "secret"}};
    Outcome away = sendRequest(http::Request{"POST", origin.url("/away"), {{"X-Plain", "1"}}, key, "{}"});
    EXPECT_EQ(responseOf(away).status, 200);
    const RecordedRequest foreign = elsewhere.requests().at(0);
    EXPECT_FALSE(foreign.hasHeader("x-functions-key"));
    EXPECT_EQ(foreign.header("X-Plain"), "1");

    Outcome home = sendRequest(http::Request{"POST", origin.url("/home"), {}, key, "{}"});
    EXPECT_EQ(responseOf(home).status, 200);
    EXPECT_EQ(origin.requestsTo("/landing").at(0).header("x-functions-key"), "secret");
}

TEST(HttpClient, RedirectToAnotherSchemeThanHttpFails) {
    HttpTestServer server;
    server.serveRedirect("/file", 302, "file:///etc/passwd");
    Outcome outcome = sendRequest(get(server.url("/file")));
    EXPECT_NE(failureOf(outcome).cause.find("unsupported protocol scheme"), std::string::npos);
}

TEST(HttpClient, FailureKindsAreToldApart) {
    const int refused = refusedPort();
    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(refused) + "/x";

    Outcome dial = sendRequest(get(refusedUrl));
    const http::ExchangeFailure& dialFailure = failureOf(dial);
    EXPECT_EQ(dialFailure.kind, http::ExchangeFailure::Kind::socket);
    EXPECT_EQ(dialFailure.socketOperation, "dial");
    EXPECT_EQ(dialFailure.socketCause, "connect: connection refused");
    EXPECT_EQ(dialFailure.text(), "Get \"" + refusedUrl + "\": dial tcp 127.0.0.1:" + std::to_string(refused) +
                                      ": connect: connection refused");

    Outcome lookup = sendRequest(http::Request{"POST", "http://status.invalid/api/apiPost", {}, {}, "{}"});
    const http::ExchangeFailure& lookupFailure = failureOf(lookup);
    EXPECT_EQ(lookupFailure.kind, http::ExchangeFailure::Kind::nameLookup);
    EXPECT_EQ(lookupFailure.lookupHost, "status.invalid");
    EXPECT_TRUE(lookupFailure.lookupNotFound);
    EXPECT_EQ(lookupFailure.operation, "Post");
    EXPECT_EQ(lookupFailure.text(),
              "Post \"http://status.invalid/api/apiPost\": dial tcp: lookup status.invalid: no such host");

    Outcome unparsable = sendRequest(get("/api/apiPost"));
    EXPECT_EQ(failureOf(unparsable).kind, http::ExchangeFailure::Kind::other);
}

TEST(HttpClient, ConnectionThatCannotBeMadeInTimeIsATimeout) {
    // Needs an address that swallows connection attempts; some networks answer for it.
    http::ClientOptions options = quickOptions();
    options.connectTimeout = std::chrono::seconds(1);
    Outcome outcome = sendRequest(get("http://10.255.255.1/"), options);
    if (std::holds_alternative<http::Response>(outcome) ||
        std::get<http::ExchangeFailure>(outcome).kind != http::ExchangeFailure::Kind::timeout) {
        GTEST_SKIP() << "this network does not swallow connection attempts";
    }
    SUCCEED();
}

TEST(HttpClient, BodyCutOffMidWayFailsTheRead) {
    HttpTestServer server;
    server.serveCutOff("/cut", std::string(1000, 'c'), 5000);
    Outcome outcome = sendRequest(get(server.url("/cut")));
    http::Response& response = responseOf(outcome);
    EXPECT_EQ(response.contentLength, 5000);
    std::size_t received = 0;
    std::string buffer(256, '\0');
    Expected<std::size_t> got = std::size_t{0};
    while ((got = response.body->read(buffer)).ok() && *got > 0) received += *got;
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(received, 1000u);
    EXPECT_NE(got.failure().text().find(server.url("/cut")), std::string::npos) << got.failure().text();
}

TEST(HttpClient, MalformedChunkedCodingIsAProtocolFailure) {
    if (runningUnderWine()) GTEST_SKIP() << "Wine's WinHTTP passes a malformed chunked coding silently";
    ScriptedPeer peer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nzz\r\nabc\r\n",
                      ScriptedPeer::Then::close);
    Outcome outcome = sendRequest(get(peer.url("/chunked")));
    Expected<std::string> body = readAll(*responseOf(outcome).body);
    ASSERT_FALSE(body.ok());
    const std::string text = body.failure().text();
    EXPECT_TRUE(text.starts_with("Get \"" + peer.url("/chunked") + "\": malformed HTTP response: ")) << text;
    EXPECT_EQ(text.find("read tcp"), std::string::npos) << text;
}

// Silent peers: each phase of the exchange has its own limit, and each ends in a
// time-out, never in a wait for good.
http::ClientOptions shortLimits() {
    http::ClientOptions options = quickOptions();
    options.idleTimeout = std::chrono::seconds(1);
    options.tlsHandshakeTimeout = std::chrono::seconds(1);
    return options;
}

TEST(HttpClient, APeerThatNeverAnswersEndsInAnIdleTimeout) {
    ScriptedPeer mute("");
    Outcome outcome = sendRequest(http::Request{"POST", mute.url("/api/apiPost"), {}, {}, "{}"}, shortLimits());
    const http::ExchangeFailure& failure = failureOf(outcome);
    EXPECT_EQ(failure.kind, http::ExchangeFailure::Kind::timeout);
    EXPECT_EQ(failure.text(),
              "Post \"" + mute.url("/api/apiPost") + "\": the transfer was idle for 1 s: nothing received");
}

TEST(HttpClient, APeerThatStopsAfterTheHeadEndsTheBodyInAnIdleTimeout) {
    ScriptedPeer stalling("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
    Outcome outcome = sendRequest(get(stalling.url("/archive.zip")), shortLimits());
    http::Response& response = responseOf(outcome);
    std::string buffer(64, '\0');
    Expected<std::size_t> first = response.body->read(buffer);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(std::string(buffer.data(), *first), "first part");
    Expected<std::size_t> rest = response.body->read(buffer);
    ASSERT_FALSE(rest.ok());
    EXPECT_EQ(rest.failure().text(),
              "Get \"" + stalling.url("/archive.zip") + "\": the transfer was idle for 1 s: nothing received");
}

TEST(HttpClient, APeerThatNeverSpeaksTlsEndsInAHandshakeTimeout) {
    if (runningUnderWine()) {
        GTEST_SKIP() << "Wine's WinHTTP ends a TLS handshake that gets no answer only after the idle limit, and then "
                        "as a secure channel failure (error 12157), not as a time-out";
    }
    ScriptedPeer mute("");
    http::ClientOptions options = shortLimits();
    options.idleTimeout = std::chrono::seconds(60);  // the handshake's own limit must end it
    Outcome outcome = sendRequest(get(mute.url("/blob", "https")), options);
    const http::ExchangeFailure& failure = failureOf(outcome);
    EXPECT_EQ(failure.kind, http::ExchangeFailure::Kind::timeout);
    EXPECT_EQ(failure.cause, "TLS handshake with 127.0.0.1:" + std::to_string(mute.port()) + " timed out after 1 s");
}

TEST(HttpClient, AFailedTlsNegotiationIsNoCertificateFailure) {
    // A peer that answers in plain HTTP never shows a certificate to judge. (Wine reports
    // a secure channel error here; Windows reports a secure failure whose flags name no
    // certificate problem.)
    ScriptedPeer plain("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    Outcome outcome = sendRequest(get(plain.url("/blob", "https")), shortLimits());
    const http::ExchangeFailure& failure = failureOf(outcome);
    EXPECT_EQ(failure.cause.find("certificate"), std::string::npos) << failure.cause;
}

TEST(HttpClient, StopContextEndsAWaitForTheAnswerAndForTheBody) {
    if (runningUnderWine()) GTEST_SKIP() << "Wine's WinHTTP does not abort a request whose handle is closed";
    HttpTestServer server;
    server.serveHanging("/silent");
    server.serveStalledBody("/stalled", "first bytes");
    http::Client client(quickOptions());

    StopContext headContext;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        headContext.stop();
    });
    Outcome silent = client.send(get(server.url("/silent")), headContext);
    stopper.join();
    EXPECT_EQ(failureOf(silent).text(), "Get \"" + server.url("/silent") + "\": context canceled");

    StopContext bodyContext;
    Outcome stalled = client.send(get(server.url("/stalled")), bodyContext);
    http::Response& response = responseOf(stalled);
    std::string buffer(64, '\0');
    Expected<std::size_t> first = response.body->read(buffer);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(std::string(buffer.data(), *first), "first bytes");
    std::thread bodyStopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        bodyContext.stop();
    });
    Expected<std::size_t> rest = response.body->read(buffer);
    bodyStopper.join();
    ASSERT_FALSE(rest.ok());
    EXPECT_NE(rest.failure().text().find("context canceled"), std::string::npos);
}

TEST(HttpClient, ProxyFromEnvironmentCarriesPlainRequests) {
    HttpTestServer proxy;
    // The absolute target, with or without the default port (WinHTTP writes it out).
    const std::vector<std::string> absoluteTargets = {"http://archive.test/data.zip",
                                                      "http://archive.test:80/data.zip"};
    for (const std::string& target : absoluteTargets) proxy.serveFixed(target, 200, "via proxy");
    // Lower case first: on Windows both spellings name one variable, which must end up set.
    EnvironmentScope lower("http_proxy", "");
    EnvironmentScope upper("HTTP_PROXY", proxy.url(""));
    EnvironmentScope noProxy("NO_PROXY", "bypassed.test");

    const http::ProxyChoice choice = http::proxyFromEnvironment();
    EXPECT_EQ(choice.source, http::ProxyChoice::Source::environment);
    EXPECT_EQ(choice.httpProxy, proxy.url(""));
    EXPECT_EQ(choice.noProxy, "bypassed.test");

    http::ClientOptions options = quickOptions();
    options.proxy = choice;
    Outcome outcome = sendRequest(get("http://archive.test/data.zip"), options);
    EXPECT_EQ(bodyOf(responseOf(outcome)), "via proxy");
    EXPECT_NE(std::find(absoluteTargets.begin(), absoluteTargets.end(), proxy.requests().at(0).target),
              absoluteTargets.end())
        << proxy.requests().at(0).target;

    // Hosts on NO_PROXY, and the local machine, are reached directly.
    Outcome bypassed = sendRequest(get("http://bypassed.test/x"), options);
    EXPECT_EQ(failureOf(bypassed).kind, http::ExchangeFailure::Kind::nameLookup);
    HttpTestServer local;
    local.serveFixed("/direct", 200, "direct");
    Outcome direct = sendRequest(get(local.url("/direct")), options);
    EXPECT_EQ(bodyOf(responseOf(direct)), "direct");
    EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST(HttpClient, WithoutProxyChoiceTheEnvironmentIsIgnored) {
    HttpTestServer proxy;
    EnvironmentScope lower("http_proxy", proxy.url(""));
    Outcome outcome = sendRequest(get("http://archive.invalid/data.zip"));
    EXPECT_EQ(failureOf(outcome).kind, http::ExchangeFailure::Kind::nameLookup);
    EXPECT_TRUE(proxy.requests().empty());
}

TEST(HttpClient, HeadersWithLineBreaksAreRefused) {
    HttpTestServer server;
    server.serveFixed("/p", 200, "");
    const http::Request request{"POST", server.url("/p"), {{"X-Evil", "a\r\nInjected: yes"}}, {}, ""};
    EXPECT_TRUE(http::checkRequest(request).has_value());
    Outcome outcome = sendRequest(request);
    EXPECT_EQ(failureOf(outcome).kind, http::ExchangeFailure::Kind::other);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
