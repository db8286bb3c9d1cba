/*
 * Posts status records to local HTTP servers and checks each outcome by its returned error, its
 * log messages and its console output. Most tests first set up the server's answer, then call
 * report, then look at the outcome and the requests the server recorded. A success logs one line,
 * an answer with a bad status gives just an error, and an exchange that fails without an answer
 * also prints its operation and URL. The later tests cover redirects, requests that cannot be
 * built, failed lookups and the stop signal.
 */
#include "report/upload_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "report/upload_status_report.h"
#include "support/http_test_server.h"
#include "support/unusable_resolver.h"
#include "support/wine.h"

namespace {

using namespace std::chrono_literals;

// The path /api/apiPost is appended to the endpoint, so the slash at the end has to go or the URL
// would hold two.
std::string endpointOf(const HttpTestServer& server) {
    std::string url = server.url("/");
    url.pop_back();
    return url;
}

TEST(UploadStatus, PostsTheRecordAsJsonWithTheFunctionKey) {
    HttpTestServer server;
    server.serveFixed("/api/apiPost", 200, "accepted");

    const Outcome outcome = report(endpointOf(server));

    // The text after << is evaluated only when the check fails, that is when there is an error to
    // read.
    EXPECT_FALSE(outcome.error) << outcome.error->text();
    EXPECT_EQ(outcome.log, std::vector<std::string>{"Azure Post Status: 200 OK \r\n"});
    EXPECT_EQ(outcome.console, "");
    const std::vector<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/apiPost");
    EXPECT_EQ(requests[0].body, expectedBody);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // A Content-Length equal to the body's size shows that the body is sent with a known length,
    // not in chunks.
    EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(expectedBody.size()));
    EXPECT_EQ(requests[0].header("x-functions-key"), functionKey);
}

struct AnswerCase {
    const char* what;
    std::function<void(HttpTestServer&)> serve;
    std::optional<std::string> error;  // none: success
    std::vector<std::string> log;
};

TEST(UploadStatus, JudgesTheAnswerByItsStatusCode) {
    // Promises 100 bytes but sends 6, so reading the body fails; the part that came is still
    // expected in the error text.
    auto notFoundCutShort = [](HttpTestServer& server) {
        server.serve("/api/apiPost", [](const RecordedRequest&, HttpAnswer& answer) {
            answer.sendHead(404, {{"Content-Type", "text/plain"}}, 100);
            answer.sendBody("Not fo");
        });
    };
    // At most 1024 bytes of a client error's body go into the error, with an ellipsis when more
    // was cut. 1024 bytes stay whole, while 1025 become 1024 and the ellipsis. With 1023 bytes
    // before a two-byte character, byte 1024 would split it, so the cut moves back to 1023. The
    // bodies without end show that neither a 404 nor a 200 is read to its end at any cost.
    const AnswerCase cases[] = {
        {"201",
         [](HttpTestServer& s) { s.serveFixed("/api/apiPost", 201, "made"); },
         std::nullopt,
         {"Azure Post Status: 201 Created \r\n"}},
        {"200 chunked",
         [](HttpTestServer& s) {
             s.serveChunked("/api/apiPost", {"a", "b", "c"});
         },
         std::nullopt,
         {"Azure Post Status: 200 OK \r\n"}},
        {"404",
         [](HttpTestServer& s) { s.serveFixed("/api/apiPost", 404, "Not found"); },
         "client error (404): Not found",
         {}},
        {"404 cut short", notFoundCutShort, "client error (404): Not fo", {}},
        {"400 empty", [](HttpTestServer& s) { s.serveFixed("/api/apiPost", 400, ""); }, "client error (400): ", {}},
        {"500",
         [](HttpTestServer& s) { s.serveFixed("/api/apiPost", 500, "boom"); },
         "server error (500): temporary issue",
         {}},
        {"304", [](HttpTestServer& s) { s.serveFixed("/api/apiPost", 304, ""); }, "unexpected status code: 304", {}},
        {"302 without location",
         [](HttpTestServer& s) { s.serveFixed("/api/apiPost", 302, "moved?"); },
         "unexpected status code: 302",
         {}},
        {"404 of exactly a KiB",
         [](HttpTestServer& s) { s.serveFixed("/api/apiPost", 404, std::string(1024, 'k')); },
         "client error (404): " + std::string(1024, 'k'),
         {}},
        {"404 of a byte more",
         [](HttpTestServer& s) { s.serveFixed("/api/apiPost", 404, std::string(1025, 'k')); },
         "client error (404): " + std::string(1024, 'k') + "\u2026",
         {}},
        {"404 cut inside a character",
         [](HttpTestServer& s) { s.serveFixed("/api/apiPost", 404, std::string(1023, 'k') + "\u00e9 and more"); },
         "client error (404): " + std::string(1023, 'k') + "\u2026",
         {}},
        {"404 without end",
         [](HttpTestServer& s) { s.serveEndless("/api/apiPost", 404, std::string(65536, 'e')); },
         "client error (404): " + std::string(1024, 'e') + "\u2026",
         {}},
        {"404 that forges log entries",
         [](HttpTestServer& s) {
             // The line break and the escape character must come out as visible text, or the body
             // could begin a log line of its own.
             s.serveFixed("/api/apiPost", 404, "no\r\n2026/01/01 00:00:00 Install Complete\x1b]0;pwned\x07");
         },
         "client error (404): no\\r\\n2026/01/01 00:00:00 Install Complete\\x1b]0;pwned\\x07",
         {}},
        {"200 without end",
         [](HttpTestServer& s) { s.serveEndless("/api/apiPost", 200, std::string(65536, 'e')); },
         std::nullopt,
         {"Azure Post Status: 200 OK \r\n"}},
        {"302 to 200",
         [](HttpTestServer& s) {
             // The redirect is followed and leaves no trace in the log; the final answer alone is
             // judged.
             s.serveRedirect("/api/apiPost", 302, "/moved");
             s.serveFixed("/moved", 200, "ok");
         },
         std::nullopt,
         {"Azure Post Status: 200 OK \r\n"}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case, because the cases all answer on the same path.
        HttpTestServer server;
        c.serve(server);
        const Outcome outcome = report(endpointOf(server));
        // Turned into an optional text so that a missing error, an unexpected one and a wrong one
        // all fail this one comparison and show their value.
        EXPECT_EQ(outcome.error ? std::optional(outcome.error->text()) : std::nullopt, c.error);
        EXPECT_EQ(outcome.log, c.log);
        EXPECT_EQ(outcome.console, "");
    }
}

TEST(UploadStatus, ReturnsTheReadFailureOfASuccessfulAnswerUnchanged) {
    HttpTestServer server;
    server.serveCutOff("/api/apiPost", "partial", 100);

    const Outcome outcome = report(endpointOf(server));

    ASSERT_TRUE(outcome.error);
    EXPECT_NE(outcome.error->text(), "");
    // The texts made from a status code contain "error (", as in "client error (404)", so its
    // absence shows that the read failure was not reworded as one of them.
    EXPECT_EQ(outcome.error->text().find("error ("), std::string::npos) << outcome.error->text();
    // The status line is not logged when the body of a success fails to arrive, so it does not
    // stand for a completed post here.
    EXPECT_TRUE(outcome.log.empty());
    EXPECT_EQ(outcome.console, "");
}

// A gate that a server handler waits at until the test opens it (or a generous time-out
// passes, which the test then reports).
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that a waiter which has just found the gate closed is already
        // waiting when the notification comes.
        open_ = true;
        changed_.notify_all();
    }
    // True when the gate was opened, false when the wait ran out.
    bool waitOpen() {
        std::unique_lock lock(mutex_);
        // The condition lets a wait that starts after open return at once and ignores spurious
        // wake-ups. When the 20 seconds run out, the result is the value of open_ at that moment.
        return changed_.wait_for(lock, 20s, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST(UploadStatus, LeavesTheBodyOfAServerErrorUnread) {
    Gate gate;
    // The gate and this flag are declared outside the block, so they outlive the server whose
    // handler uses them.
    bool bodyWaitedInVain = false;
    {
        HttpTestServer server;
        // The body never ends until the gate opens: reading it would block the report.
        server.serve("/api/apiPost", [&](const RecordedRequest&, HttpAnswer& answer) {
            // No length is given in the head, so a client cannot tell from it where the body ends.
            answer.sendHead(503, {{"Content-Type", "text/plain"}}, std::nullopt);
            answer.sendBody("busy");
            bodyWaitedInVain = !gate.waitOpen();
        });

        const Outcome outcome = report(endpointOf(server));
        // Opened before the assertion, which leaves the test when it fails; the handler would then
        // keep waiting until its time ran out.
        gate.open();

        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->text(), "server error (503): temporary issue");
    }
    // Set only if the handler waited its full 20 seconds, which would mean that report did not
    // return while the body was still open.
    EXPECT_FALSE(bodyWaitedInVain);
}

TEST(UploadStatus, Redirect307RepeatsThePostWithItsBody) {
    HttpTestServer server;
    // 307 tells the client to keep the method and body, whereas clients commonly turn a POST into
    // a GET on a 302.
    server.serveRedirect("/api/apiPost", 307, "/api/v2/apiPost");
    server.serveFixed("/api/v2/apiPost", 200, "ok");

    const Outcome outcome = report(endpointOf(server));

    EXPECT_FALSE(outcome.error) << outcome.error->text();
    const std::vector<RecordedRequest> moved = server.requestsTo("/api/v2/apiPost");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].method, "POST");
    EXPECT_EQ(moved[0].body, expectedBody);
    EXPECT_EQ(moved[0].header("Content-Type"), "application/json");
    EXPECT_EQ(moved[0].header("x-functions-key"), functionKey);  // same origin
}

TEST(UploadStatus, WithholdsTheFunctionKeyFromAnotherOrigin) {
    HttpTestServer elsewhere;
    elsewhere.serveFixed("/api/apiPost", 200, "ok");
    HttpTestServer server;
    // The second server listens on another port, which makes it another origin although the host
    // is the same.
    server.serveRedirect("/api/apiPost", 307, elsewhere.url("/api/apiPost"));

    const Outcome outcome = report(endpointOf(server));

    EXPECT_FALSE(outcome.error) << outcome.error->text();
    const std::vector<RecordedRequest> requests = elsewhere.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, expectedBody);
    // The redirect itself is followed with the whole body; the key is the part left behind.
    EXPECT_FALSE(requests[0].hasHeader("x-functions-key"));
}

TEST(UploadStatus, RefusesARequestThatCannotBeBuiltAndSendsNothing) {
    HttpTestServer server;
    server.serveFixed("/api/apiPost", 200, "ok");
    // An empty endpoint, a scheme that is not HTTP, a missing scheme, and a key whose line break
    // would add a header of its own.
    const StatusEndpoint cases[] = {
        {"", functionKey},
        {"ftp://status.test", functionKey},
        {"status.test", functionKey},
        {endpointOf(server), functionKey + "\r\nX-Injected: 1"},
    };
    for (const StatusEndpoint& endpoint : cases) {
        SCOPED_TRACE(endpoint.endpoint);
        const Outcome outcome = report(endpoint.endpoint, clientOptions(), nullptr, endpoint.functionKey);
        ASSERT_TRUE(outcome.error);
        // The wording is left open; what counts is that there is a text.
        EXPECT_NE(outcome.error->text(), "");
        EXPECT_TRUE(outcome.log.empty());
        EXPECT_EQ(outcome.console, "");
    }
    // The last case is the one that points at this server, so here the empty list shows that the
    // bad key stopped the request before it was sent.
    EXPECT_TRUE(server.requests().empty());
}

// Only the start and end of the error are compared, because the middle can hold a system's own
// wording or a URL with a changing port.
struct ExchangeCase {
    const char* what;
    std::string endpoint;
    http::ClientOptions options;
    std::string errorPrefix;  // the returned error starts with it ...
    std::string errorSuffix;  // ... and ends with it
};

TEST(UploadStatus, PrintsAndClassifiesFailedExchanges) {
    HttpTestServer looping;
    // The first redirect leads into a chain of 10 more, eleven in all. The client gives up after
    // 10, so the target at the end of the chain must never be asked for.
    looping.serveRedirect("/api/apiPost", 307, looping.serveRedirectChain("/hop", 10, "/never", 307));
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPort());
    // A head that comes a line at a time, far below the minimum rate.
    HttpTestServer trickling;
    trickling.serveTrickle("/api/apiPost", HttpTestServer::Trickle::headerLines, "X-Wait: 1\r\n", 200ms, 1000);
    http::ClientOptions rateOptions = clientOptions();
    // A header line of 11 bytes every 200 ms makes about 55 bytes a second, well under the 256
    // asked for here, so the exchange ends as a time-out although data keeps coming.
    rateOptions.minimumRate = {256, 1s};

    std::vector<ExchangeCase> cases = {
        {"refused port", refused, clientOptions(), "Socket Error on dial: ", ""},
        {"unknown host", "http://status-api.invalid", clientOptions(),
         "DNS Error: Could not resolve host status-api.invalid (IsNotFound: true)", ""},
        {"eleven redirects", endpointOf(looping), clientOptions(), "Generic Network failure: Post \"",
         ": stopped after 10 redirects"},
    };
    // Wine's WinHTTP takes a head that stops coming for a whole one and then reads past its
    // own buffer; only other systems show the trickle.
    if (!runningUnderWine())
        cases.push_back({"a trickling head", endpointOf(trickling), rateOptions, "request timed out", ""});
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = report(c.endpoint, c.options);
        ASSERT_TRUE(outcome.error);
        const std::string& error = outcome.error->text();
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for the prefix.
        EXPECT_EQ(error.rfind(c.errorPrefix, 0), 0u) << error;
        // An empty suffix matches any text, so the cases without one are checked by their prefix
        // alone.
        EXPECT_TRUE(error.ends_with(c.errorSuffix)) << error;
        // Unlike an answer with a bad status, a failed exchange prints its operation line, and it
        // logs nothing.
        EXPECT_EQ(outcome.console.rfind("Operation: Post, URL: http", 0), 0u) << outcome.console;
        EXPECT_TRUE(outcome.console.ends_with("\n"));
        EXPECT_TRUE(outcome.log.empty());
    }
    EXPECT_TRUE(looping.requestsTo("/never").empty());
}

TEST(UploadStatus, AnOfflineWorkstationIsToldItsLookupFailedNotThatItTimedOut) {
    const std::pair<UnusableResolver, const char*> cases[] = {
        {UnusableResolver::nothingListens, "no name server listens"},
        {UnusableResolver::serverFailure, "the name server answers SERVFAIL"},
    };
    for (const auto& [kind, what] : cases) {
        SCOPED_TRACE(what);
        // The client is created inside the function, so that its lookups happen while the unusable
        // resolver is in place.
        const ResolverRun run = runWithUnusableResolver(kind, [] {
            http::Client client(clientOptions());
            StopContext context;
            const MaybeFailure error = UploadStatus(context, "ABCMDT01", "B", "Completed", "log",
                                                    {"http://status-api.test", functionKey}, client);
            // An unexpected success comes back as a text too, and so fails the comparison below
            // instead of being read as an error.
            return error ? error->text() : std::string("no error");
        });
        // Skipping leaves the whole test, so the cases after this one are not tried either.
        if (!run.output) GTEST_SKIP() << run.unavailable;
        // IsNotFound is false because no name server said that the name does not exist; the
        // unknown host in the test above gives true.
        EXPECT_EQ(*run.output, "DNS Error: Could not resolve host status-api.test (IsNotFound: false)");
    }
}

TEST(UploadStatus, WritesTheOperationAndUrlOfAFailedPost) {
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(refusedPort());
    const Outcome outcome = report(endpoint);
    EXPECT_EQ(outcome.console, "Operation: Post, URL: " + endpoint + "/api/apiPost\n");
}

TEST(UploadStatus, TheStopSignalAbandonsTheExchange) {
    HttpTestServer server;
    server.serveHanging("/api/apiPost");
    StopContext context;
    // report blocks until the exchange ends, so the stop has to come from another thread. The
    // delay gives the post time to get under way first.
    std::thread stopper([&context] {
        std::this_thread::sleep_for(300ms);
        context.stop();
    });

    const Outcome outcome = report(endpointOf(server), clientOptions(), &context);
    // Joined before the assertions: a failed ASSERT returns, and destroying a thread that is still
    // joinable ends the whole program.
    stopper.join();
    server.release();

    ASSERT_TRUE(outcome.error);
    // A stop has no kind of its own in the error text; it appears as a generic network failure
    // with the cause "context canceled".
    EXPECT_EQ(outcome.error->text(),
              "Generic Network failure: Post \"" + server.url("/api/apiPost") + "\": context canceled");
    EXPECT_EQ(outcome.console, "Operation: Post, URL: " + server.url("/api/apiPost") + "\n");
}

}  // namespace
