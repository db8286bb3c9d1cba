/*
 * Splits, checks and resolves URLs with libcurl's own URL parser. parseUrl is the strict way in,
 * taking only http and https URLs that have a host, and resolveUrl applies a redirect's location
 * to the URL it came from. hostOf and authorityOf also take addresses without a scheme and report
 * no error, falling back to a plain value instead.
 */
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/http_curl_posix.h"

namespace http::curl {
namespace {

using UrlHandle = std::unique_ptr<CURLU, void (*)(CURLU*)>;

UrlHandle newUrl() { return UrlHandle(curl_url(), curl_url_cleanup); }

// libcurl allocates the text, so it is copied and then released with curl_free. A missing part and
// a failed query both give "", which callers cannot tell apart.
std::string part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return "";
    std::string value(text);
    curl_free(text);
    return value;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string withoutBrackets(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

// A proxy address may leave out its scheme ("proxy:3128"); it then means http.
UrlHandle parseLenient(const std::string& address) {
    UrlHandle url = newUrl();
    // A null handle is how the callers learn that the address did not parse; they test it before
    // asking for parts.
    if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_DEFAULT_SCHEME) != CURLUE_OK) url.reset();
    return url;
}

}  // namespace

Expected<UrlParts> parseUrl(const std::string& url) {
    UrlHandle handle = newUrl();
    // The flag lets the parser accept schemes libcurl cannot transfer, so that "ftp" reaches the
    // check below and is named in its message.
    const CURLUcode parsed = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (parsed != CURLUE_OK) {
        return Failure("parse \"" + url + "\": " + lowerCase(curl_url_strerror(parsed)));
    }
    UrlParts parts;
    parts.scheme = lowerCase(part(handle.get(), CURLUPART_SCHEME));
    if (parts.scheme != "http" && parts.scheme != "https") {
        return Failure("unsupported protocol scheme \"" + parts.scheme + "\"");
    }
    parts.host = lowerCase(withoutBrackets(part(handle.get(), CURLUPART_HOST)));
    if (parts.host.empty()) return Failure("parse \"" + url + "\": no host in the URL");
    // CURLU_DEFAULT_PORT fills in a port the URL leaves out: 443 for https, 80 for http.
    const std::string port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = std::strtol(port.c_str(), nullptr, 10);
    return parts;
}

Expected<std::string> resolveUrl(const std::string& base, const std::string& location) {
    UrlHandle handle = newUrl();
    curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME);
    // Setting a URL on a handle that already holds one resolves it against that one: with a base
    // path of /a/b, the location "c" gives /a/c, while an absolute location replaces the base.
    const CURLUcode resolved =
        curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (resolved != CURLUE_OK) {
        return Failure("failed to parse Location header \"" + location + "\": " +
                       lowerCase(curl_url_strerror(resolved)));
    }
    return part(handle.get(), CURLUPART_URL);
}

std::string hostOf(const std::string& address) {
    UrlHandle url = parseLenient(address);
    return url ? withoutBrackets(part(url.get(), CURLUPART_HOST)) : "";
}

std::string authorityOf(const std::string& address) {
    UrlHandle url = parseLenient(address);
    if (!url) return address;
    // The host keeps its IPv6 brackets here, unlike in hostOf, so that the port stays distinct
    // from the address.
    return part(url.get(), CURLUPART_HOST) + ":" + part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

}  // namespace http::curl
