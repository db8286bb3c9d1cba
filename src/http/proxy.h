#pragma once
// Which proxy, if any, carries one request: the decision of the proxy settings chosen at
// process start, in plain code, the same for every transport. Internal to src/http/.
#include <functional>
#include <optional>
#include <string>

#include "http/client.h"
#include "http/url.h"

namespace http {

// What an auto-config script or auto-detection names for `url`: proxies as "host:port",
// separated by ';' or blanks, "" for a direct connection; nothing when the system could
// not tell (no script found, a script that failed).
using AutoProxyLookup = std::function<std::optional<std::string>(const std::string& url)>;

// The proxy address for a request to `url` (parsed as `target`), "" for a direct
// connection. The local machine is never reached through a proxy.
//  - environment: the variable of the request's scheme, unless NO_PROXY names the host;
//  - system: what auto-config or auto-detection names, when either is set and `lookup`
//    can tell; else the fixed proxy's entry for the scheme, or its entry for all schemes,
//    unless the host is on the bypass list; else none.
std::string proxyFor(const ProxyChoice& choice, const std::string& url, const UrlParts& target,
                     const AutoProxyLookup& lookup);

// Whether NO_PROXY (comma- or blank-separated; "*", names matched with their
// sub-domains, IP addresses, IPv4 ranges "10.0.0.0/8") names `host`.
bool noProxyMatches(const std::string& noProxy, const std::string& host);
// Whether the system's bypass list (';'- or blank-separated; "<local>" for names without
// a dot, '*' wildcards, an optional "scheme://" and ":port") names the target.
bool bypassListMatches(const std::string& bypassList, const UrlParts& target);
// The fixed proxy's entry for `scheme` ("http=a:1;https=b:2"), else its entry for all
// schemes ("a:1"), else "".
std::string fixedProxyFor(const std::string& fixedProxy, const std::string& scheme);

// One source of the system's proxy settings, as read.
struct SystemProxySettings {
    bool autoDetect = false;
    std::string autoConfigUrl;
    std::string proxy;   // fixed proxy server(s)
    std::string bypass;  // its bypass list
};
// The system's proxy choice: the user's settings; when they name neither a proxy server
// nor auto-detection, the proxy server and bypass list of the first fall-back that names
// one (the WinHTTP default configuration, then the registry), the user's auto-config
// script kept. A source that could not be read is missing.
ProxyChoice systemProxyChoice(const std::optional<SystemProxySettings>& user,
                              const std::optional<SystemProxySettings>& winhttpDefault,
                              const std::optional<SystemProxySettings>& registry);

}  // namespace http
