#include "transfer/range_answer.h"

#include <algorithm>
#include <limits>

#include "common/ascii_text.h"

namespace {

// "bytes", alone or in a list ("bytes, other"); "none" or anything else does not serve ranges.
bool servesByteRanges(std::string_view acceptRanges) {
    while (!acceptRanges.empty()) {
        const std::size_t comma = acceptRanges.find(',');
        if (equalsIgnoringAsciiCase(trimmedBlanks(acceptRanges.substr(0, comma)), "bytes")) return true;
        if (comma == std::string_view::npos) break;
        acceptRanges.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

bool sendableValidator(std::string_view validator) {
    return !validator.empty() &&
           std::all_of(validator.begin(), validator.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

std::optional<std::int64_t> parseCount(std::string_view digits) {
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<ResumableBody> resumableBodyOf(const http::Response& response) {
    if (response.contentLength <= 0) return std::nullopt;
    if (!servesByteRanges(response.header("Accept-Ranges").value_or(""))) return std::nullopt;
    // A weak entity tag names content that may differ byte for byte: no range may be
    // joined to it.
    std::string validator(trimmedBlanks(response.header("ETag").value_or("")));
    if (validator.starts_with("W/")) validator.clear();
    if (validator.empty()) validator = trimmedBlanks(response.header("Last-Modified").value_or(""));
    if (!sendableValidator(validator)) return std::nullopt;
    return ResumableBody{std::move(validator), response.contentLength};
}

std::vector<http::Header> rangeHeaders(const ResumableBody& body, std::int64_t offset) {
    return {{"Range", "bytes=" + std::to_string(offset) + "-"}, {"If-Range", body.validator}};
}

bool continuesBody(const http::Response& response, const ResumableBody& body, std::int64_t offset) {
    if (response.status != 206) return false;
    const std::optional<ContentRange> range = parseContentRange(response.header("Content-Range").value_or(""));
    if (!range || range->first != offset || range->last != body.total - 1 || range->total != body.total) return false;
    // A declared length makes the client itself hold the body to the rest, no byte more
    // or fewer.
    if (response.contentLength != body.total - offset) return false;
    // A peer that ignored If-Range gives itself away by another entity tag. (A validator
    // that is a date, or an unquoted tag, has nothing to compare with.)
    const std::optional<std::string> entityTag = response.header("ETag");
    const bool validatorIsEntityTag = body.validator.front() == '"';
    return !entityTag || !validatorIsEntityTag || trimmedBlanks(*entityTag) == body.validator;
}

std::optional<ContentRange> parseContentRange(std::string_view value) {
    value = trimmedBlanks(value);
    if (value.size() < 6 || !equalsIgnoringAsciiCase(value.substr(0, 6), "bytes ")) return std::nullopt;
    value = trimmedBlanks(value.substr(6));
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    const std::optional<std::int64_t> first = parseCount(value.substr(0, dash));
    const std::optional<std::int64_t> last = parseCount(value.substr(dash + 1, slash - dash - 1));
    const std::optional<std::int64_t> total = parseCount(value.substr(slash + 1));
    if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
    return ContentRange{*first, *last, *total};
}
