// The proxy each request gets, from the environment or from the system's settings.
#include "http/proxy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "http/url.h"

namespace {

using http::ProxyChoice;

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
        {"auto-detection names a proxy", system("fixed:1", "", true), "https://cdn.test/", "auto1:80;auto2:80",
         "auto1:80"},
        {"auto-config script says direct", system("fixed:1", "", false, "http://wpad/proxy.pac"), "https://cdn.test/",
         "", ""},
        {"auto-config cannot tell: the fixed proxy", system("fixed:1", "", true), "https://cdn.test/", std::nullopt,
         "fixed:1"},
        {"auto-config cannot tell, nothing fixed", system("", "", true), "https://cdn.test/", std::nullopt, ""},
        {"auto-config decides even for a host on the bypass list", system("", "<local>", true), "http://intranet/",
         "auto:1", "auto:1"},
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
