/*
 * Checks how an upload's result is turned into a class or a text, without any network.
 * classifyStatus sorts the codes of answers that arrived; exchangeError and operationLine describe
 * exchanges that failed, from ExchangeFailure values filled in by hand.
 */
#include "report/upload_outcome.h"

#include <gtest/gtest.h>

namespace {

// The pairs 199/200, 299/300, 399/400 and 499/500 hold both sides of each bound. 600 still counts
// as a server error, so that class does not end at 599.
TEST(UploadOutcome, ClassifiesStatusCodesAtTheirBounds) {
    const std::pair<int, StatusClass> cases[] = {
        {100, StatusClass::unexpected},  {199, StatusClass::unexpected},  {200, StatusClass::success},
        {201, StatusClass::success},     {299, StatusClass::success},     {300, StatusClass::unexpected},
        {304, StatusClass::unexpected},  {399, StatusClass::unexpected},  {400, StatusClass::clientError},
        {404, StatusClass::clientError}, {499, StatusClass::clientError}, {500, StatusClass::serverError},
        {503, StatusClass::serverError}, {600, StatusClass::serverError},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(classifyStatus(code), expected) << code;
    }
}

// Each case fills in just the fields its kind uses. The time-out text leaves out the cause, and
// the generic text is the one that repeats the operation and URL.
TEST(UploadOutcome, NamesEachKindOfExchangeFailure) {
    using Kind = http::ExchangeFailure::Kind;
    const std::string url = "https://status.example.test/api/apiPost";
    struct Case {
        http::ExchangeFailure failure;
        std::string error;
    };
    const Case cases[] = {
        {{.kind = Kind::timeout, .operation = "Post", .url = url, .cause = "connection timed out"},
         "request timed out"},
        {{.kind = Kind::nameLookup,
          .operation = "Post",
          .url = url,
          .cause = "lookup failed",
          .lookupHost = "status.example.test",
          .lookupNotFound = true},
         "DNS Error: Could not resolve host status.example.test (IsNotFound: true)"},
        {{.kind = Kind::nameLookup,
          .operation = "Post",
          .url = url,
          .cause = "lookup failed",
          .lookupHost = "status.example.test",
          .lookupNotFound = false},
         "DNS Error: Could not resolve host status.example.test (IsNotFound: false)"},
        {{.kind = Kind::socket,
          .operation = "Post",
          .url = url,
          .cause = "dial failed",
          .socketOperation = "dial",
          .socketCause = "connection refused"},
         "Socket Error on dial: connection refused"},
        {{.kind = Kind::other, .operation = "Post", .url = url, .cause = "context canceled"},
         "Generic Network failure: Post \"https://status.example.test/api/apiPost\": context canceled"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exchangeError(c.failure).text(), c.error);
        // The operation line is the same whatever the kind of failure.
        EXPECT_EQ(operationLine(c.failure), "Operation: Post, URL: " + url + "\n");
    }
    // A redirect's Location can bring control characters into the URL, C1 ones included.
    const http::ExchangeFailure redirected{.operation = "Post",
                                           .url =
                                               "http://a.test/x\xc2\x9b"
                                               "2J\x1b[0m\x9b"};
    // Each control byte becomes a visible \x escape: the pair C2 9B, which is one C1 character in
    // UTF-8, gives \xc2\x9b, and the lone 9B gives \x9b. The newline at the end is then the one
    // real control character in the line.
    EXPECT_EQ(operationLine(redirected), "Operation: Post, URL: http://a.test/x\\xc2\\x9b2J\\x1b[0m\\x9b\n");
}

}  // namespace
