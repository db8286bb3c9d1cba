#include <algorithm>
#include <cctype>

#include "http/client.h"

namespace http {

std::optional<std::string> Response::header(std::string_view name) const {
    for (const Header& candidate : headers) {
        const bool same = std::equal(candidate.name.begin(), candidate.name.end(), name.begin(), name.end(),
                                     [](char a, char b) {
                                         return std::tolower(static_cast<unsigned char>(a)) ==
                                                std::tolower(static_cast<unsigned char>(b));
                                     });
        if (same) return candidate.value;
    }
    return std::nullopt;
}

}  // namespace http
