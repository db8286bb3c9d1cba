// The HTTP client's transport-free rules: URLs and redirect targets, the proxy for each
// request, and how transport failures read.
#include <gtest/gtest.h>

#include "http/name_lookup.h"
#include "http/proxy.h"
#include "http/transport.h"
#include "http/url.h"

namespace {

using http::ProxyChoice;

TEST(HttpUrl, ParsesSchemeHostPortAndTarget) {
    struct Case {
        std::string url, scheme, host;
        int port;
        std::string target;
    };
    const std::vector<Case> cases = {
        {"http://Example.COM", "http", "example.com", 80, "/"},
        {"https://cdn.test/a/b.zip?sv=1#frag", "https", "cdn.test", 443, "/a/b.zip?sv=1"},
        {"HTTP://127.0.0.1:8080?x", "http", "127.0.0.1", 8080, "/?x"},
        {"https://[::1]:9443/p", "https", "::1", 9443, "/p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Expected<http::UrlParts> parts = http::parseUrl(c.url);
        ASSERT_TRUE(parts.ok()) << parts.failure().text();
        EXPECT_EQ(parts->scheme, c.scheme);
        EXPECT_EQ(parts->host, c.host);
        EXPECT_EQ(parts->port, c.port);
        EXPECT_EQ(parts->target, c.target);
    }
}

TEST(HttpUrl, RefusesWhatNoTransportShouldSend) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/api/apiPost", "parse \"/api/apiPost\": not an absolute URL"},
        {"ftp://host/file", "unsupported protocol scheme \"ftp\""},
        {"http:///path", "parse \"http:///path\": no host in the URL"},
        {"http://host:0/", "parse \"http://host:0/\": invalid port \"0\""},
        {"http://host:99999/", "parse \"http://host:99999/\": invalid port \"99999\""},
        {"http://user:pw@host/", "parse \"http://user:pw@host/\": user information in the URL is not supported"},
        {"http://host/a b", "parse \"http://host/a b\": invalid character in the URL"},
        {"http://host/a\r\nX-Injected: 1", "parse \"http://host/a\r\nX-Injected: 1\": invalid character in the URL"},
        {"http://[::1/", "parse \"http://[::1/\": unterminated IPv6 address"},
        {"http://ho%st/", "parse \"http://ho%st/\": invalid character in the host name"},
    };
    for (const auto& [url, text] : cases) {
        const Expected<http::UrlParts> parts = http::parseUrl(url);
        ASSERT_FALSE(parts.ok()) << url;
        EXPECT_EQ(parts.failure().text(), text);
    }
}

TEST(HttpUrl, ResolvesLocationsAgainstTheAnsweringUrl) {
    const std::string base = "https://cdn.test:8443/data/set/file.zip?sv=1";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://other.test/x", "http://other.test/x"},
        {"//mirror.test/y", "https://mirror.test/y"},
        {"/root?q=2", "https://cdn.test:8443/root?q=2"},
        {"next.zip", "https://cdn.test:8443/data/set/next.zip"},
        {"../up/./file", "https://cdn.test:8443/data/up/file"},
        {"../../../../escape", "https://cdn.test:8443/escape"},
        {"?sv=2", "https://cdn.test:8443/data/set/file.zip?sv=2"},
        {"..", "https://cdn.test:8443/data/"},
        {"new#fragment", "https://cdn.test:8443/data/set/new"},
    };
    for (const auto& [location, expected] : cases) {
        const Expected<std::string> resolved = http::resolveUrl(base, location);
        ASSERT_TRUE(resolved.ok()) << location << ": " << resolved.failure().text();
        EXPECT_EQ(*resolved, expected) << location;
    }
    const Expected<std::string> bad = http::resolveUrl(base, "file:///etc/passwd");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.failure().text(), "unsupported protocol scheme \"file\"");
    const Expected<std::string> broken = http::resolveUrl(base, "/a\r\nb");
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.failure().text().starts_with("failed to parse Location header")) << broken.failure().text();
}

TEST(HttpUrl, ProxyAddressesMayLeaveOutSchemeAndCarryCredentials) {
    const Expected<http::UrlParts> bare = http::parseProxyAddress("proxy.corp:3128");
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->authority(), "proxy.corp:3128");
    const Expected<http::UrlParts> full = http::parseProxyAddress("http://user:secret@proxy.corp");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->authority(), "proxy.corp:80");
}

TEST(HttpUrl, ProxyCredentialsAreTakenDecodedAndNeverShown) {
    struct Case {
        std::string address;
        std::optional<std::pair<std::string, std::string>> credentials;
        std::string shown;
    };
    const Case cases[] = {
        {"proxy.corp:3128", std::nullopt, "proxy.corp:3128"},
        {"http://user:s3cret@proxy.corp:3128", std::pair{"user", "s3cret"}, "proxy.corp:3128"},
        {"DOMAIN%5Cuser:p%40ss:word@proxy.corp", std::pair{"DOMAIN\\user", "p@ss:word"}, "proxy.corp:80"},
        {"http://user:p@ss@proxy.corp/", std::pair{"user", "p@ss"}, "proxy.corp:80"},
        {"http://user@proxy.corp", std::pair{"user", ""}, "proxy.corp:80"},
        {"http://user:s3cret@bad host:1", std::pair{"user", "s3cret"}, "(a proxy address that could not be read)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::optional<http::ProxyCredentials> credentials = http::proxyCredentials(c.address);
        ASSERT_EQ(credentials.has_value(), c.credentials.has_value());
        if (credentials) {
            EXPECT_EQ(std::pair(credentials->user, credentials->password), *c.credentials);
        }
        EXPECT_EQ(http::proxyForDisplay(c.address), c.shown);
    }
    EXPECT_EQ(http::withProxySecretMasked("Failed to use http://user:p%40ss@proxy.corp, p@ss refused",
                                          "http://user:p%40ss@proxy.corp"),
              "Failed to use http://***@proxy.corp, *** refused");
}

TEST(HttpNameLookup, AResolverThatGaveUpAtOnceFailedAndOneThatWaitedTimedOut) {
    using Outcome = http::NameLookup::Outcome;
    const std::tuple<Outcome, std::chrono::milliseconds, Outcome> cases[] = {
        {Outcome::unavailable, std::chrono::milliseconds(3), Outcome::failed},
        {Outcome::unavailable, std::chrono::milliseconds(999), Outcome::failed},
        {Outcome::unavailable, std::chrono::milliseconds(1000), Outcome::timedOut},
        {Outcome::unavailable, std::chrono::milliseconds(10000), Outcome::timedOut},
        {Outcome::notFound, std::chrono::milliseconds(10000), Outcome::notFound},
        {Outcome::failed, std::chrono::milliseconds(3), Outcome::failed},
    };
    for (const auto& [given, waited, judged] : cases) {
        http::NameLookup answer;
        answer.outcome = given;
        EXPECT_EQ(http::judgedUnavailable(answer, waited).outcome, judged) << waited.count();
    }
}

// The proxy that each request gets. `auto` stands for what an auto-config script or
// auto-detection names (nothing: the system could not tell).
struct ProxyCase {
    std::string name;
    ProxyChoice choice;
    std::string url;
    std::optional<std::string> autoAnswer;
    std::string expected;
};

ProxyChoice environment(std::string http, std::string https, std::string noProxy) {
    ProxyChoice choice;
    choice.source = ProxyChoice::Source::environment;
    choice.httpProxy = std::move(http);
    choice.httpsProxy = std::move(https);
    choice.noProxy = std::move(noProxy);
    return choice;
}

ProxyChoice system(std::string fixed, std::string bypass, bool autoDetect = false, std::string script = "") {
    ProxyChoice choice;
    choice.source = ProxyChoice::Source::system;
    choice.fixedProxy = std::move(fixed);
    choice.bypassList = std::move(bypass);
    choice.autoDetect = autoDetect;
    choice.autoConfigUrl = std::move(script);
    return choice;
}

TEST(HttpProxy, EachRequestGetsTheProxyTheSettingsGiveItsUrl) {
    const ProxyChoice env = environment("http://p:1", "http://ps:2", "internal.corp, .lan,10.0.0.0/8,[::2]");
    const ProxyChoice fixed = system("proxy:8080", "<local>;*.corp.test;10.1.*;http://plain.test;ported.test:8443");
    const ProxyChoice perScheme = system("http=hp:80;https=sp:443", "");
    const ProxyChoice httpOnly = system("http=hp:80", "");
    const std::vector<ProxyCase> cases = {
        {"no settings", ProxyChoice{}, "https://cdn.test/a", std::nullopt, ""},
        {"loopback is always direct", env, "http://127.0.0.1:8080/", std::nullopt, ""},
        {"localhost is always direct", fixed, "https://localhost/", std::nullopt, ""},
        {"environment, http", env, "http://cdn.test/a", std::nullopt, "http://p:1"},
        {"environment, https", env, "https://cdn.test/a", std::nullopt, "http://ps:2"},
        {"NO_PROXY names the host", env, "https://internal.corp/x", std::nullopt, ""},
        {"NO_PROXY names a parent domain", env, "https://a.b.internal.corp/x", std::nullopt, ""},
        {"NO_PROXY is no substring match", env, "https://notinternal.corp/x", std::nullopt, "http://ps:2"},
        {"NO_PROXY with a leading dot", env, "http://box.lan/", std::nullopt, ""},
        {"NO_PROXY range", env, "http://10.20.30.40/", std::nullopt, ""},
        {"NO_PROXY range misses", env, "http://11.0.0.1/", std::nullopt, "http://p:1"},
        {"NO_PROXY IPv6", env, "http://[::2]/", std::nullopt, ""},
        {"NO_PROXY star", environment("p:1", "", "*"), "http://any.test/", std::nullopt, ""},
        {"fixed proxy for every scheme", fixed, "https://cdn.test/a", std::nullopt, "proxy:8080"},
        {"<local>: a name without a dot", fixed, "http://intranet/", std::nullopt, ""},
        {"wildcard bypass", fixed, "https://blob.corp.test/x", std::nullopt, ""},
        {"wildcard bypass of addresses", fixed, "http://10.1.2.3/", std::nullopt, ""},
        {"bypass for one scheme only", fixed, "https://plain.test/", std::nullopt, "proxy:8080"},
        {"bypass for that scheme", fixed, "http://plain.test/", std::nullopt, ""},
        {"bypass for one port only", fixed, "https://ported.test/", std::nullopt, "proxy:8080"},
        {"bypass for that port", fixed, "https://ported.test:8443/", std::nullopt, ""},
        {"per-scheme entry, https", perScheme, "https://cdn.test/", std::nullopt, "sp:443"},
        {"per-scheme entry, http", perScheme, "http://cdn.test/", std::nullopt, "hp:80"},
        {"no entry for the scheme", httpOnly, "https://cdn.test/", std::nullopt, ""},
        {"auto-detection names a proxy", system("fixed:1", "", true), "https://cdn.test/", "auto1:80;auto2:80", "auto1:80"},
        {"auto-config script says direct", system("fixed:1", "", false, "http://wpad/proxy.pac"), "https://cdn.test/", "", ""},
        {"auto-config cannot tell: the fixed proxy", system("fixed:1", "", true), "https://cdn.test/", std::nullopt, "fixed:1"},
        {"auto-config cannot tell, nothing fixed", system("", "", true), "https://cdn.test/", std::nullopt, ""},
        {"auto-config decides even for a host on the bypass list", system("", "<local>", true), "http://intranet/", "auto:1", "auto:1"},
    };
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        const http::AutoProxyLookup lookup = [&](const std::string& url) {
            asked.push_back(url);
            return c.autoAnswer;
        };
        const Expected<http::UrlParts> target = http::parseUrl(c.url);
        ASSERT_TRUE(target.ok());
        EXPECT_EQ(http::proxyFor(c.choice, c.url, *target, lookup), c.expected);
        const bool autoSet = c.choice.autoDetect || !c.choice.autoConfigUrl.empty();
        if (!autoSet) {
            EXPECT_TRUE(asked.empty());
        }
    }
}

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

namespace {

TEST(HttpProxy, SystemSettingsFallBackWhenTheUsersNameNoProxyNorDetection) {
    using Settings = http::SystemProxySettings;
    const Settings user{false, "", "userproxy:8080", "<local>"};
    const Settings detecting{true, "", "", ""};
    const Settings scriptOnly{false, "http://wpad/proxy.pac", "", ""};
    const Settings winhttp{false, "", "machineproxy:3128", "*.corp"};
    const Settings registry{false, "http://reg/proxy.pac", "regproxy:80", "<local>"};
    const Settings empty{};

    const ProxyChoice own = http::systemProxyChoice(user, winhttp, registry);
    EXPECT_EQ(own.source, ProxyChoice::Source::system);
    EXPECT_EQ(own.fixedProxy, "userproxy:8080");
    EXPECT_EQ(own.bypassList, "<local>");

    const ProxyChoice detected = http::systemProxyChoice(detecting, winhttp, registry);
    EXPECT_TRUE(detected.autoDetect);
    EXPECT_EQ(detected.fixedProxy, "");

    const ProxyChoice machine = http::systemProxyChoice(scriptOnly, winhttp, registry);
    EXPECT_EQ(machine.autoConfigUrl, "http://wpad/proxy.pac");
    EXPECT_EQ(machine.fixedProxy, "machineproxy:3128");
    EXPECT_EQ(machine.bypassList, "*.corp");

    const ProxyChoice fromRegistry = http::systemProxyChoice(std::nullopt, empty, registry);
    EXPECT_EQ(fromRegistry.fixedProxy, "regproxy:80");
    EXPECT_EQ(fromRegistry.autoConfigUrl, "http://reg/proxy.pac");

    const ProxyChoice none = http::systemProxyChoice(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(none.fixedProxy, "");
    EXPECT_FALSE(none.autoDetect);
}

}  // namespace
