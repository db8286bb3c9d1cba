#pragma once
// Absolute http and https URLs as the HTTP client needs them: parsed into scheme, host,
// port and target, and a redirect's Location resolved against the URL it answered.
// Plain code, the same for every transport. Internal to src/http/.
#include <optional>
#include <string>
#include <string_view>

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

// `value` as one value of a query: every byte but the unreserved characters (letters,
// digits, "-", ".", "_", "~") as "%XX", so that it can neither end the query, start a
// fragment nor add a parameter.
std::string percentEncoded(std::string_view value);

// A proxy address, which may leave out its scheme ("proxy:3128" means http). Credentials
// in it ("user:secret@proxy:3128") are left out of the parts.
Expected<UrlParts> parseProxyAddress(const std::string& address);

// The credentials of a proxy address, percent-decoded; none when it carries none.
struct ProxyCredentials {
    std::string user;
    std::string password;
};
std::optional<ProxyCredentials> proxyCredentials(const std::string& address);

// A proxy address as failure texts name it: "host:port", never its credentials.
std::string proxyForDisplay(const std::string& address);
// `text` with the credentials of `proxyAddress`, as written there or decoded, masked.
std::string withProxySecretMasked(std::string text, const std::string& proxyAddress);

}  // namespace http
