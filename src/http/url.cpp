/*
 * Takes http and https URLs apart, resolves redirect targets against the URL they came from, and
 * handles proxy addresses together with the credentials in them. parseUrl is the gate for the
 * rest: resolveUrl builds an absolute text and passes it through the parser before returning it,
 * and parseProxyAddress cuts the credentials off first because the parser refuses user
 * information. In the parsed form the scheme and host are in lower case, an IPv6 host has no
 * brackets, the port is filled in, and the target starts with a slash and has no fragment. The
 * functions share no state, and bad URLs come back as Failure values.
 */
#include "http/url.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/printable_text.h"

namespace http {
namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Blanks and control characters never belong in a URL; a hostile Location could use them
// to smuggle a second header line into the next request.
bool hasForbiddenCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and wrongly fall under
        // the limit of 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

// The scheme before "://", or "" when the text does not start with one.
std::string schemeOf(const std::string& url) {
    const std::size_t separator = url.find("://");
    if (separator == std::string::npos || separator == 0) return "";
    const std::string scheme = url.substr(0, separator);
    if (!std::isalpha(static_cast<unsigned char>(scheme[0])) ||
        !std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter)) {
        return "";
    }
    return lowerCase(scheme);
}

// parseUrl lets only http and https through, so 80 stands for http.
int defaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

Failure parseFailure(const std::string& url, const std::string& why) {
    return Failure("parse \"" + url + "\": " + why);
}

// Splits "host[:port]" (the host may be a bracketed IPv6 address) into `parts`.
MaybeFailure parseAuthority(const std::string& url, const std::string& authority, UrlParts& parts) {
    // Proxy addresses may carry user information, which parseProxyAddress removes before it gets
    // here.
    if (authority.find('@') != std::string::npos)
        return parseFailure(url, "user information in the URL is not supported");
    std::string host;
    std::string port;
    if (authority.starts_with("[")) {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return parseFailure(url, "unterminated IPv6 address");
        // For "[::1]:8080" the host becomes "::1", the rest ":8080" and the port "8080".
        host = authority.substr(1, close - 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(":")) return parseFailure(url, "invalid port");
        if (!rest.empty()) port = rest.substr(1);
        // Checks the characters only, not whether they form a valid address.
        const bool ipv6 = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        });
        if (!ipv6) return parseFailure(url, "invalid IPv6 address");
    } else {
        // Of several colons the last one splits; "a:b:80" leaves "a:b" as the host, which the
        // character check then refuses.
        const std::size_t colon = authority.rfind(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
        // Bytes from 0x80 up are let through, so a host name written in UTF-8 is accepted.
        const bool plain = std::all_of(host.begin(), host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
                   static_cast<unsigned char>(c) >= 0x80;
        });
        if (!plain) return parseFailure(url, "invalid character in the host name");
    }
    if (host.empty()) return parseFailure(url, "no host in the URL");
    // Lower case lets later comparisons, such as the one with "localhost", be exact.
    parts.host = lowerCase(host);
    parts.port = defaultPort(parts.scheme);
    if (!port.empty()) {
        // Five digits at most keep stoi from overflowing; anything else becomes 0 and fails the
        // range check with the rest.
        const bool digits =
            port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int value = digits ? std::stoi(port) : 0;
        if (value < 1 || value > 65535) return parseFailure(url, "invalid port \"" + port + "\"");
        parts.port = value;
    }
    return std::nullopt;
}

// The path with "." and ".." segments taken out, as a browser does when it follows a
// relative link; `path` starts with "/".
std::string withoutDotSegments(const std::string& path) {
    // Works as a stack of segments: "/a/b/../c" pushes "a" and "b", drops "b" at "..", pushes "c"
    // and gives "/a/c". Empty segments are kept, so "/a//b" and a closing slash survive.
    std::vector<std::string> kept;
    for (std::size_t start = 1;;) {
        const std::size_t end = path.find('/', start);
        const bool last = end == std::string::npos;
        const std::string segment = path.substr(start, last ? std::string::npos : end - start);
        if (segment == "..") {
            // A ".." at the root has nothing to remove and is ignored: "/../x" gives "/x".
            if (!kept.empty()) kept.pop_back();
        }
        if (segment != "." && segment != "..") {
            kept.push_back(segment);
        } else if (last) {
            kept.emplace_back();  // "/a/b/.." names the folder "/a/"
        }
        if (last) break;
        start = end + 1;
    }
    std::string result;
    for (const std::string& segment : kept) result += "/" + segment;
    return result.empty() ? "/" : result;
}

// "%41" becomes "A"; a '%' without two hex digits after it stays as it is.
std::string percentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // stoi cannot throw here, since both characters were checked to be hex digits.
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // With the loop's own step this passes all three characters, so decoded text is not
            // decoded again: "%2541" gives "%41".
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

bool isUnreserved(unsigned char c) {
    // Written as plain ranges, because isalnum depends on the locale.
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return letterOrDigit || c == '-' || c == '.' || c == '_' || c == '~';
}

// Without a '#', find gives npos and substr returns the whole text.
std::string withoutFragment(const std::string& text) { return text.substr(0, text.find('#')); }

// Built by appending only: GCC 12 takes `"literal" + std::string` for an overlapping copy
// at -O2 (-Wrestrict).
std::string joined(const UrlParts& parts) {
    // Hosts are stored without brackets, and only an IPv6 address can contain a colon.
    const bool ipv6 = parts.host.find(':') != std::string::npos;
    std::string text = parts.scheme + "://";
    if (ipv6) text += '[';
    text += parts.host;
    if (ipv6) text += ']';
    if (parts.port != defaultPort(parts.scheme)) {
        text += ':';
        text += std::to_string(parts.port);
    }
    return text + parts.target;
}

}  // namespace

std::string UrlParts::authority() const {
    const bool ipv6 = host.find(':') != std::string::npos;
    // Unlike joined, this names the port even when it is the default one.
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

Expected<UrlParts> parseUrl(const std::string& url) {
    if (hasForbiddenCharacter(url)) return parseFailure(url, "invalid character in the URL");
    const std::string scheme = schemeOf(url);
    if (scheme.empty()) return parseFailure(url, "not an absolute URL");
    if (scheme != "http" && scheme != "https") return Failure("unsupported protocol scheme \"" + scheme + "\"");

    UrlParts parts;
    parts.scheme = scheme;
    // schemeOf returned a scheme, so "://" follows it directly and its three characters can be
    // skipped.
    const std::string rest = withoutFragment(url.substr(scheme.size() + 3));
    const std::size_t targetStart = rest.find_first_of("/?");
    // The scheme must already be set in `parts`, as parseAuthority takes the default port from it.
    if (MaybeFailure bad = parseAuthority(url, rest.substr(0, targetStart), parts)) return *bad;
    parts.target = targetStart == std::string::npos ? "/" : rest.substr(targetStart);
    if (parts.target.starts_with("?")) parts.target = "/" + parts.target;
    return parts;
}

Expected<std::string> resolveUrl(const std::string& base, const std::string& location) {
    const auto failure = [&](const std::string& why) {
        // The peer's own words: escaped, so that they cannot steer a console or forge a log entry.
        return Failure("failed to parse Location header \"" + escapeControlCharacters(location) + "\": " + why);
    };
    if (hasForbiddenCharacter(location)) return failure("invalid character in the URL");
    Expected<UrlParts> from = parseUrl(base);
    if (!from) return failure(from.failure().text());

    std::string absolute;
    const std::string reference = withoutFragment(location);
    // The order of the cases matters: a "//host/path" reference also starts with a slash and would
    // otherwise be taken for a path on the old host.
    if (!schemeOf(reference).empty()) {
        absolute = reference;
    } else if (reference.starts_with("//")) {
        absolute = from->scheme + ":" + reference;
    } else {
        UrlParts next = *from;
        // Without its query, so that a slash inside the query cannot be mistaken for the last
        // folder.
        const std::string basePath = from->target.substr(0, from->target.find('?'));
        if (reference.empty()) {
            // An empty reference, or one that was only a fragment, names the base again, query
            // included.
            next.target = from->target;
        } else if (reference.starts_with("?")) {
            next.target = basePath + reference;
        } else {
            // The query is set aside before dot segments are removed, as dots in it are data. With
            // the base target "/a/b?x", the reference "../c?y" merges to "/a/../c" and ends as
            // "/c?y".
            const std::size_t queryStart = reference.find('?');
            const std::string path = reference.substr(0, queryStart);
            const std::string query = queryStart == std::string::npos ? "" : reference.substr(queryStart);
            const std::string merged =
                path.starts_with("/") ? path : basePath.substr(0, basePath.rfind('/') + 1) + path;
            next.target = withoutDotSegments(merged) + query;
        }
        absolute = joined(next);
    }
    // An absolute reference is taken as it stands; its dot segments are the server's business.
    if (Expected<UrlParts> parsed = parseUrl(absolute); !parsed) return parsed.failure();
    return absolute;
}

// Works byte by byte: a space becomes "%20" and a two-byte UTF-8 character two escapes. '/', '?'
// and '%' are escaped as well, so it suits a single value, not a whole URL, and must be applied
// once.
std::string percentEncoded(std::string_view value) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hexDigits[byte >> 4];
            encoded += hexDigits[byte & 0x0f];
        }
    }
    return encoded;
}

Expected<UrlParts> parseProxyAddress(const std::string& address) {
    std::string url = schemeOf(address).empty() ? "http://" + address : address;
    // Credentials for the proxy ("user:secret@proxy:3128") are the transport's business.
    const std::size_t authorityStart = url.find("://") + 3;
    // The search runs backwards from the end of the authority, so an '@' in a path is ignored and
    // one inside the password stays part of it.
    const std::size_t at = url.rfind('@', url.find_first_of("/?#", authorityStart));
    if (at != std::string::npos && at >= authorityStart) url.erase(authorityStart, at + 1 - authorityStart);
    return parseUrl(url);
}

std::optional<ProxyCredentials> proxyCredentials(const std::string& address) {
    const std::string url = schemeOf(address).empty() ? "http://" + address : address;
    const std::size_t authorityStart = url.find("://") + 3;
    const std::size_t at = url.rfind('@', url.find_first_of("/?#", authorityStart));
    if (at == std::string::npos || at < authorityStart) return std::nullopt;
    const std::string userInformation = url.substr(authorityStart, at - authorityStart);
    // The first colon splits, so a password may contain more of them. Decoding comes after the
    // split, which lets a user name hold a colon written as "%3A".
    const std::size_t colon = userInformation.find(':');
    return ProxyCredentials{percentDecoded(userInformation.substr(0, colon)),
                            colon == std::string::npos ? "" : percentDecoded(userInformation.substr(colon + 1))};
}

std::string proxyForDisplay(const std::string& address) {
    // The parsed form no longer holds the credentials: "u:p@h:3128" is shown as "h:3128".
    if (const Expected<UrlParts> proxy = parseProxyAddress(address)) return proxy->authority();
    // Unparsable: nothing of it is shown that could hold a secret.
    if (address.find('@') != std::string::npos) return "(a proxy address that could not be read)";
    return escapeControlCharacters(address);
}

std::string withProxySecretMasked(std::string text, const std::string& proxyAddress) {
    const std::optional<ProxyCredentials> credentials = proxyCredentials(proxyAddress);
    if (!credentials) return text;
    const std::string url = schemeOf(proxyAddress).empty() ? "http://" + proxyAddress : proxyAddress;
    const std::size_t authorityStart = url.find("://") + 3;
    const std::size_t at = url.rfind('@', url.find_first_of("/?#", authorityStart));
    // The user information exactly as written, still percent-encoded; credentials were found
    // above, so the '@' is there.
    const std::string written = url.substr(authorityStart, at - authorityStart);
    // The whole "user:password" goes first; masking the password first would break that text up
    // and leave the user name readable.
    for (const std::string& secret : {written, credentials->password}) {
        // An empty text is found at every position, so the loop below would insert stars without
        // end.
        if (secret.empty()) continue;
        // The search goes on behind the three stars, so that a secret such as "*" is not found
        // again in its own mask.
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

}  // namespace http
