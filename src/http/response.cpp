/*
 * Looks response headers up by name, ignoring ASCII case, in the order in which they are stored.
 */
#include "common/ascii_text.h"
#include "http/client.h"

namespace http {

std::optional<std::string> Response::header(std::string_view name) const {
    for (const Header& candidate : headers) {
        // The first match wins; headerValues serves headers that may repeat, such as Set-Cookie.
        if (equalsIgnoringAsciiCase(candidate.name, name)) return candidate.value;
    }
    return std::nullopt;
}

std::vector<std::string> Response::headerValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const Header& candidate : headers) {
        if (equalsIgnoringAsciiCase(candidate.name, name)) values.push_back(candidate.value);
    }
    return values;
}

}  // namespace http
