#pragma once
// What a CDN's answer says about continuing a body that broke off: whether it serves byte
// ranges, the validator that pins the version a range must come from, and whether a 206
// carries exactly the rest that was asked for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/client.h"

// The one version of a resource that a continuation may be appended to: a body's bytes
// are only ever joined to bytes of the same validator and the same total length.
struct ResumableBody {
    std::string validator;  // for If-Range: a strong entity tag, else Last-Modified
    std::int64_t total = 0;
};

// A 200 whose rest could be asked for: it says it serves byte ranges, it has a strong
// validator, and it declares its length. Nothing otherwise.
std::optional<ResumableBody> resumableBodyOf(const http::Response& response);

// The headers that ask for the rest of `body` from byte `offset` on, of that version only.
std::vector<http::Header> rangeHeaders(const ResumableBody& body, std::int64_t offset);

// Whether a 206 answer is the rest of `body` from `offset`: its Content-Range starts at
// `offset`, runs to the last byte and names the same total, it declares the length of
// the rest, and an entity tag it carries is the validator's.
bool continuesBody(const http::Response& response, const ResumableBody& body, std::int64_t offset);

struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t total = 0;
};
// "bytes 100-199/200"; nothing for anything else (an unknown total "*" included).
std::optional<ContentRange> parseContentRange(std::string_view value);

// A validator goes back to the peer in a header line: only visible ASCII and blanks.
bool sendableValidator(std::string_view validator);

// Decimal digits only, no sign, at most 18 of them (within 64 bits); nothing otherwise.
std::optional<std::int64_t> parseCount(std::string_view digits);
