/*
 * Builds the JSON body by joining fixed member names with values that have each passed through
 * escapeJsonString. That function walks the value byte by byte: ASCII is decided on the spot,
 * while a byte from 0x80 up is handed to multiByteSequenceLength, whose answer means either
 * copying a whole sequence or replacing one byte.
 */
#include "report/status_body.h"

namespace {

// The two-character escapes JSON has for some control characters; 0 for the others.
char shortEscape(char c) {
    switch (c) {
        case '\b':
            return 'b';
        case '\f':
            return 'f';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '\t':
            return 't';
        default:
            return 0;
    }
}

// The length of the well-formed UTF-8 sequence (RFC 3629: no overlong form, no
// surrogate, nothing past U+10FFFF) of two or more bytes at the start of `text`; 0 when
// none starts there.
std::size_t multiByteSequenceLength(std::string_view text) {
    // Needs a non-empty text, which the caller's loop condition ensures.
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 0;
    char32_t point = 0;
    // 0xC0 and 0xC1 could only lead overlong forms, so they fall through to 0, as does a
    // continuation byte without a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, which would otherwise index past the end of a sequence cut short.
    if (text.size() < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80) return 0;
        point = (point << 6) | (next & 0x3F);
    }
    // The lowest code point that needs this many bytes: E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // The lead byte alone cannot settle the upper bound: F4 90 80 80 decodes to 0x110000 and is
    // refused here.
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string escapeJsonString(std::string_view value) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            if (const std::size_t length = multiByteSequenceLength(value.substr(i))) {
                escaped.append(value.substr(i, length));
                // The loop's own increment supplies the last step.
                i += length - 1;
            } else {
                // Replaces this byte alone and resumes at the next, so E2 82 without its third
                // byte gives two replacements.
                escaped += "\\ufffd";
            }
        } else if (c == '"' || c == '\\') {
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
    return "{\"name\": \"" + escapeJsonString(record.name) + "\", \"agency\": \"" + escapeJsonString(record.agency) +
           "\", \"set\": \"" + escapeJsonString(record.set) + "\", \"status\": \"" + escapeJsonString(record.status) +
           "\", \"log\": \"" + escapeJsonString(record.log) + "\"}";
}
