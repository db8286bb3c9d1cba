#include <algorithm>
#include <cctype>

#include "http/client.h"

namespace http {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const Header& candidate : headers) {
        if (sameName(candidate.name, name)) return candidate.value;
    }
    return std::nullopt;
}

std::vector<std::string> Response::headerValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const Header& candidate : headers) {
        if (sameName(candidate.name, name)) values.push_back(candidate.value);
    }
    return values;
}

}  // namespace http
