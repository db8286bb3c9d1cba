/*
 * Reads the proxy settings from the environment, preferring the upper-case name of each variable,
 * and records whether a proxy was named there.
 */
#include <cstdlib>

#include "platform/http.h"

namespace http {
namespace {

// The first of the names that is set to something non-empty.
std::string environmentValue(const char* upperCase, const char* lowerCase) {
    for (const char* name : {upperCase, lowerCase}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != 0) return value;
    }
    return "";
}

}  // namespace

ProxyChoice proxyFromEnvironment() {
    ProxyChoice choice;
    choice.httpProxy = environmentValue("HTTP_PROXY", "http_proxy");
    choice.httpsProxy = environmentValue("HTTPS_PROXY", "https_proxy");
    choice.noProxy = environmentValue("NO_PROXY", "no_proxy");
    // NO_PROXY alone names no proxy: noProxy is then filled, but the source stays none.
    const bool set = !choice.httpProxy.empty() || !choice.httpsProxy.empty();
    choice.source = set ? ProxyChoice::Source::environment : ProxyChoice::Source::none;
    return choice;
}

}  // namespace http
