#include "report/status_body.h"

namespace {

// The two-character escapes JSON has for some control characters; 0 for the others.
char shortEscape(char c) {
    switch (c) {
        case '\b': return 'b';
        case '\f': return 'f';
        case '\n': return 'n';
        case '\r': return 'r';
        case '\t': return 't';
        default: return 0;
    }
}

}  // namespace

std::string escapeJsonString(std::string_view value) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20) {
            escaped += '\\';
            if (const char letter = shortEscape(c)) {
                escaped += letter;
            } else {
                escaped += "u00";
                escaped += hexDigits[byte >> 4];
                escaped += hexDigits[byte & 0xF];
            }
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string statusBody(const StatusRecord& record) {
    return "{\"name\": \"" + escapeJsonString(record.name) +
           "\", \"agency\": \"" + escapeJsonString(record.agency) +
           "\", \"set\": \"" + escapeJsonString(record.set) +
           "\", \"status\": \"" + escapeJsonString(record.status) +
           "\", \"log\": \"" + escapeJsonString(record.log) + "\"}";
}
