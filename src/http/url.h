#pragma once
// Absolute http and https URLs as the HTTP client needs them: parsed into scheme, host,
// port and target, and a redirect's Location resolved against the URL it answered.
// Plain code, the same for every transport. Internal to src/platform/.
#include <string>

#include "common/failure.h"

namespace http {

struct UrlParts {
    std::string scheme;  // "http" or "https"
    std::string host;    // lower case, an IPv6 address without brackets
    int port = 0;        // the scheme's default port when the URL names none
    std::string target;  // path and query, "/" at least; never a fragment

    bool sameOrigin(const UrlParts& other) const {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
    // "host:port", with an IPv6 address in brackets.
    std::string authority() const;
};

// Fails with a cause such as `parse "x": no host in the URL` or
// `unsupported protocol scheme "ftp"`. URLs with user information are refused: neither
// transport would treat it alike, and no endpoint needs it.
Expected<UrlParts> parseUrl(const std::string& url);

// `location` (absolute, scheme-relative, absolute-path or relative) resolved against
// `base`, which must parse. Fails with `failed to parse Location header "x": ...`.
Expected<std::string> resolveUrl(const std::string& base, const std::string& location);

// A proxy address, which may leave out its scheme ("proxy:3128" means http).
Expected<UrlParts> parseProxyAddress(const std::string& address);

}  // namespace http
