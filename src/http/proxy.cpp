/*
 * Decides which proxy address carries a request, from a ProxyChoice filled earlier out of the
 * environment or the system's settings. The decision starts in proxyFor: a loopback host goes
 * direct, then the source of the choice selects either the environment's variables with their
 * exception list, or the system's script answer, bypass list and fixed proxy. Both lists are cut
 * into entries by the same splitter but matched by different rules: sub-domains and IPv4 ranges
 * for the one, wildcards, schemes and ports for the other. Nothing is kept between calls, and an
 * empty string means a direct connection throughout.
 */
#include "http/proxy.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/ascii_text.h"

namespace http {
namespace {

// The first of the names that is set to something non-empty.
std::string environmentValue(const char* upperCase, const char* lowerCase) {
    // The upper-case name wins when both are set; one that is set but empty counts as unset, so
    // the other is still tried.
    for (const char* name : {upperCase, lowerCase}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != 0) return value;
    }
    return "";
}

// The non-empty pieces of `text` between any of `separators`.
std::vector<std::string> split(const std::string& text, const char* separators) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        // At the end of the text this becomes size + 1, which ends the loop.
        start = end + 1;
    }
    return pieces;
}

// Expects the host as parseUrl leaves it, in lower case and without brackets. The digit check
// keeps a name such as "127.example.com" from passing for a loopback address.
bool isLoopback(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    return host.starts_with("127.") &&
           std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

std::optional<std::uint32_t> ipv4Address(const std::string& text) {
    const std::vector<std::string> parts = split(text, ".");
    // split drops empty pieces, so the dots are counted too: "1.2.3.4." has four parts but four
    // dots, and is refused.
    if (parts.size() != 4 || std::count(text.begin(), text.end(), '.') != 3) return std::nullopt;
    std::uint32_t address = 0;
    for (const std::string& part : parts) {
        // At most three digits also keeps atoi within its range.
        if (part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        const int value = std::atoi(part.c_str());
        if (value > 255) return std::nullopt;
        address = address << 8 | static_cast<std::uint32_t>(value);
    }
    return address;
}

// "10.0.0.0/8" against an IPv4 host.
bool inIpv4Range(const std::string& range, const std::string& host) {
    // The caller passes only entries that contain a slash, so both substr calls below cut at a
    // real position.
    const std::size_t slash = range.find('/');
    const std::optional<std::uint32_t> network = ipv4Address(range.substr(0, slash));
    const std::optional<std::uint32_t> address = ipv4Address(host);
    const std::string bitsText = range.substr(slash + 1);
    if (!network || !address || bitsText.empty() || bitsText.size() > 2 ||
        !std::all_of(bitsText.begin(), bitsText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const int bits = std::atoi(bitsText.c_str());
    if (bits > 32) return false;
    // For "/8" the shift is 24 and the mask 0xFF000000. Zero bits are handled apart, since
    // shifting a 32-bit value by 32 is undefined.
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (*network & mask) == (*address & mask);
}

// '*' matches any run of characters, everything else itself (case-insensitively).
bool wildcardMatches(const std::string& pattern, const std::string& text) {
    // `star` is the latest '*' seen and `resume` the text position up to which it has swallowed
    // characters so far.
    std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[p])) ==
                                             std::tolower(static_cast<unsigned char>(text[t]))) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            // On a mismatch the latest '*' takes one character more and matching restarts behind
            // it. With "*.a" and "b.c.a" the first dot fails at 'c', the '*' then grows to "b.c",
            // and ".a" matches the rest.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Takes the entry by value because the scheme prefix and the brackets are cut off it before the
// host is compared.
bool bypassEntryMatches(std::string entry, const UrlParts& target) {
    if (lowerAscii(entry) == "<local>")
        return target.host.find('.') == std::string::npos && target.host.find(':') == std::string::npos;
    if (const std::size_t separator = entry.find("://"); separator != std::string::npos) {
        if (lowerAscii(entry.substr(0, separator)) != target.scheme) return false;
        entry = entry.substr(separator + 3);
    }
    // "host:port" names one port only; a bare host every port.
    const std::size_t colon = entry.rfind(':');
    // Exactly one colon and no bracket marks a port; "fe80::1" has more colons and is compared
    // whole, as an address.
    const bool hasPort = colon != std::string::npos && entry.find(']') == std::string::npos &&
                         std::count(entry.begin(), entry.end(), ':') == 1;
    if (hasPort) {
        return std::to_string(target.port) == entry.substr(colon + 1) &&
               wildcardMatches(entry.substr(0, colon), target.host);
    }
    if (entry.starts_with("[") && entry.ends_with("]")) entry = entry.substr(1, entry.size() - 2);
    return wildcardMatches(entry, target.host);
}

// The first proxy of an auto-config answer ("a:1;b:2" or "a:1 b:2"), "" when it names none.
std::string firstProxy(const std::string& answer) {
    // Proxies after the first are not used as alternatives.
    const std::vector<std::string> proxies = split(answer, "; \t");
    return proxies.empty() ? "" : proxies.front();
}

std::string systemProxyFor(const ProxyChoice& choice, const std::string& url, const UrlParts& target,
                           const AutoProxyLookup& lookup) {
    // An empty std::function throws when called, so `lookup` is tested before its use.
    if ((choice.autoDetect || !choice.autoConfigUrl.empty()) && lookup) {
        // An answer is final even when it is empty, which means direct; the bypass list and the
        // fixed proxy count only when the lookup could not tell.
        if (const std::optional<std::string> answer = lookup(url)) return firstProxy(*answer);
    }
    if (choice.fixedProxy.empty() || bypassListMatches(choice.bypassList, target)) return "";
    return fixedProxyFor(choice.fixedProxy, target.scheme);
}

}  // namespace

ProxyChoice proxyFromEnvironment() {
    ProxyChoice choice;
    choice.httpProxy = environmentValue("HTTP_PROXY", "http_proxy");
    choice.httpsProxy = environmentValue("HTTPS_PROXY", "https_proxy");
    choice.noProxy = environmentValue("NO_PROXY", "no_proxy");
    // NO_PROXY alone does not make the environment the source, for it only lists exceptions to a
    // proxy.
    const bool set = !choice.httpProxy.empty() || !choice.httpsProxy.empty();
    choice.source = set ? ProxyChoice::Source::environment : ProxyChoice::Source::none;
    return choice;
}

bool proxyBasicAllowedByEnvironment() {
    const char* value = std::getenv("MAPDATA_PROXY_ALLOW_BASIC");
    // Only the exact text "1" allows it; unset, empty or "true" does not.
    return value != nullptr && std::string_view(value) == "1";
}

bool noProxyMatches(const std::string& noProxy, const std::string& host) {
    const std::string name = lowerAscii(host);
    for (std::string entry : split(lowerAscii(noProxy), ", \t")) {
        if (entry == "*") return true;
        // An entry with a slash is tried as a range only; a malformed one matches nothing and the
        // search goes on.
        if (entry.find('/') != std::string::npos) {
            if (inIpv4Range(entry, name)) return true;
            continue;
        }
        if (entry.starts_with("[") && entry.ends_with("]")) entry = entry.substr(1, entry.size() - 2);
        if (entry.starts_with(".")) entry.erase(0, 1);
        // The dot in front makes "example.com" match "api.example.com" but not "badexample.com".
        if (name == entry || (name.size() > entry.size() && name.ends_with("." + entry))) return true;
    }
    return false;
}

bool bypassListMatches(const std::string& bypassList, const UrlParts& target) {
    const std::vector<std::string> entries = split(bypassList, "; \t\r\n");
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return bypassEntryMatches(entry, target); });
}

// An entry for the scheme wins wherever it stands, so the one for all schemes is only remembered
// until the list ends. From "b:2;http=a:1", "http" gets "a:1" and "https" gets "b:2". `scheme`
// must be in lower case.
std::string fixedProxyFor(const std::string& fixedProxy, const std::string& scheme) {
    std::string forAllSchemes;
    for (const std::string& entry : split(fixedProxy, "; \t")) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            if (forAllSchemes.empty()) forAllSchemes = entry;
        } else if (lowerAscii(entry.substr(0, equals)) == scheme) {
            return entry.substr(equals + 1);
        }
    }
    return forAllSchemes;
}

std::string proxyFor(const ProxyChoice& choice, const std::string& url, const UrlParts& target,
                     const AutoProxyLookup& lookup) {
    // Tested before the source, so that no setting or script can send loopback traffic to a proxy.
    if (isLoopback(target.host)) return "";
    switch (choice.source) {
        case ProxyChoice::Source::none:
            return "";
        case ProxyChoice::Source::environment:
            if (noProxyMatches(choice.noProxy, target.host)) return "";
            // One variable does not stand in for the other: with only HTTP_PROXY set, an https
            // request goes direct.
            return target.scheme == "https" ? choice.httpsProxy : choice.httpProxy;
        case ProxyChoice::Source::system:
            return systemProxyFor(choice, url, target, lookup);
    }
    return "";
}

ProxyChoice systemProxyChoice(const std::optional<SystemProxySettings>& user,
                              const std::optional<SystemProxySettings>& winhttpDefault,
                              const std::optional<SystemProxySettings>& registry) {
    ProxyChoice choice;
    choice.source = ProxyChoice::Source::system;
    if (user) {
        choice.autoDetect = user->autoDetect;
        choice.autoConfigUrl = user->autoConfigUrl;
        choice.fixedProxy = user->proxy;
        choice.bypassList = user->bypass;
    }
    // A user's auto-config script alone does not end the search, since a fixed proxy is still
    // wanted for when the script gives no answer.
    if (!choice.fixedProxy.empty() || choice.autoDetect) return choice;
    for (const std::optional<SystemProxySettings>* fallBack : {&winhttpDefault, &registry}) {
        if (*fallBack && !(*fallBack)->proxy.empty()) {
            // Proxy and bypass list come from the same source, as the list holds the exceptions to
            // that very proxy.
            choice.fixedProxy = (*fallBack)->proxy;
            choice.bypassList = (*fallBack)->bypass;
            if (choice.autoConfigUrl.empty()) choice.autoConfigUrl = (*fallBack)->autoConfigUrl;
            return choice;
        }
    }
    return choice;
}

}  // namespace http
