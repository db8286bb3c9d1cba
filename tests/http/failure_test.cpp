// How transport failures read: each classified into the kind callers tell apart.
#include "http/transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HttpFailure, TransportFailuresReadAsTheirKind) {
    using Kind = http::TransportError::Kind;
    using Failed = http::ExchangeFailure::Kind;
    struct Case {
        http::TransportError error;
        Failed kind;
        std::string text;
    };
    const std::string url = "https://status.test/api/apiPost";
    const std::vector<Case> cases = {
        {http::TransportError::of(Kind::canceled), Failed::other, "Post \"" + url + "\": context canceled"},
        {http::TransportError::of(Kind::timeout, "the transfer was idle for 60 s: nothing received"), Failed::timeout,
         "Post \"" + url + "\": the transfer was idle for 60 s: nothing received"},
        {http::TransportError::lookup("status.test", true, "no such host"), Failed::nameLookup,
         "Post \"" + url + "\": dial tcp: lookup status.test: no such host"},
        {http::TransportError::socket(Kind::connect, "10.0.0.1:443", "connection refused"), Failed::socket,
         "Post \"" + url + "\": dial tcp 10.0.0.1:443: connect: connection refused"},
        {http::TransportError::socket(Kind::read, "10.0.0.1:443", "connection reset by peer"), Failed::socket,
         "Post \"" + url + "\": read tcp 10.0.0.1:443: read: connection reset by peer"},
        {http::TransportError::of(Kind::protocol, "malformed HTTP response: bad chunk"), Failed::other,
         "Post \"" + url + "\": malformed HTTP response: bad chunk"},
    };
    for (const Case& c : cases) {
        const http::ExchangeFailure failure = http::classify(c.error, "POST", url);
        EXPECT_EQ(failure.kind, c.kind) << c.text;
        EXPECT_EQ(failure.text(), c.text);
    }
    const http::ExchangeFailure lookup = http::classify(cases[2].error, "POST", url);
    EXPECT_EQ(lookup.lookupHost, "status.test");
    EXPECT_TRUE(lookup.lookupNotFound);
    const http::ExchangeFailure dial = http::classify(cases[3].error, "POST", url);
    EXPECT_EQ(dial.socketOperation, "dial");
    EXPECT_EQ(dial.socketCause, "connect: connection refused");
}

}  // namespace
