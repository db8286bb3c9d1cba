/*
 * Joins the endpoint and the fixed path, then checks the result for its scheme, its characters and
 * its host, in that order. The first check that fails supplies the reason, and the failure quotes
 * the whole joined URL.
 */
#include "report/status_url.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The casts matter where char is signed: tolower is undefined for negative values
               // other than EOF.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

Failure unusable(const std::string& url, std::string_view reason) {
    return Failure("build request for \"" + url + "\": " + std::string(reason));
}

}  // namespace

Expected<std::string> statusPostUrl(const std::string& endpoint) {
    const std::string url = endpoint + "/api/apiPost";
    std::string_view rest = url;
    if (startsWithNoCase(rest, "https://")) {
        rest.remove_prefix(8);
    } else if (startsWithNoCase(rest, "http://")) {
        rest.remove_prefix(7);
    } else {
        return unusable(url, "the scheme is not http or https");
    }
    const bool controlOrBlank = std::any_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
    if (controlOrBlank) return unusable(url, "a blank or control character in the URL");
    if (rest.find_first_of("/?#") == 0) return unusable(url, "no host");
    return url;
}
