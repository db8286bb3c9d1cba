// URLs as the HTTP client takes them: parsed, refused, redirect targets resolved, and
// proxy addresses with their credentials.
#include "http/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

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

}  // namespace
