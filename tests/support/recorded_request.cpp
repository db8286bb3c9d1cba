/*
 * Looks headers up by a linear, case-insensitive search in the order received, so header() returns
 * the first of several equal names.
 */
#include "support/recorded_request.h"

#include <algorithm>
#include <cctype>

bool sameName(const std::string& a, const std::string& b) {
    // Passing both ends makes names of different lengths unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // std::tolower is undefined for negative values, hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) return value;
    }
    return "";
}

// Tells an empty header from an absent one, which header() cannot.
bool RecordedRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return sameName(header.first, name); });
}
