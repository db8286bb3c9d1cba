/*
 * Makes text printable and bounds its length. escapeControlCharacters walks the bytes once: ASCII
 * goes to appendEscapedAscii, while anything from 0x80 up is measured by utf8CharacterLength,
 * whose answer decides whether a whole character or a single stray byte is consumed. quotedText
 * builds on that walk; shortenedInTheMiddle only cuts and escapes nothing.
 */
#include "common/printable_text.h"

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

bool isC0OrDelete(unsigned char c) { return c < 0x20 || c == 0x7f; }
bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// The length of the well-formed UTF-8 character at the start of `text` (overlong forms,
// surrogates and code points past U+10FFFF refused), or 0 when there is none.
std::size_t utf8CharacterLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char secondLow = 0x80, secondHigh = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // Four leads narrow the second byte's range. After 0xe0 it starts at 0xa0, since e0 9f bf
        // would spell U+07FF, which fits in two bytes.
        if (lead == 0xe0) secondLow = 0xa0;
        if (lead == 0xed) secondHigh = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) secondLow = 0x90;
        if (lead == 0xf4) secondHigh = 0x8f;
    } else {
        return 0;
    }
    // The size is compared first, so a character cut off by the end of the text gives 0 before
    // byte(1) is read.
    if (text.size() < length || byte(1) < secondLow || byte(1) > secondHigh) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byte(i))) return 0;
    }
    return length;
}

void appendHexEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0x0f];
}

void appendEscapedAscii(std::string& out, char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (!isC0OrDelete(byte)) {
        out += c;
    } else if (c == '\r') {
        out += "\\r";
    } else if (c == '\n') {
        out += "\\n";
    } else if (c == '\t') {
        out += "\\t";
    } else {
        appendHexEscape(out, byte);
    }
}

}  // namespace

std::string escapeControlCharacters(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            appendEscapedAscii(escaped, text[i++]);
            continue;
        }
        const std::size_t length = utf8CharacterLength(text.substr(i));
        if (length == 0) {
            // A byte of no character: only 0x80 to 0x9F can act as a C1 control.
            if (byte <= 0x9f) {
                appendHexEscape(escaped, byte);
            } else {
                escaped += text[i];
            }
            // Only one byte is passed over, so the next is judged afresh: in e2 1b the e2 is
            // copied and the 1b still becomes an escape.
            ++i;
            continue;
        }
        // U+0080 to U+009F are encoded as c2 80 to c2 9f; c2 a0, a no-break space, is copied
        // whole.
        const bool isC1Control = length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        for (std::size_t k = i; k < i + length; ++k) {
            if (isC1Control) {
                appendHexEscape(escaped, static_cast<unsigned char>(text[k]));
            } else {
                escaped += text[k];
            }
        }
        i += length;
    }
    return escaped;
}

std::string quotedText(std::string_view text) {
    // Appended piece by piece: GCC 12's -Wrestrict misreads a literal + a temporary string.
    std::string quoted(1, '"');
    quoted += escapeControlCharacters(text);
    quoted += '"';
    return quoted;
}

std::string shortenedInTheMiddle(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // An odd limit gives its spare byte to the end: for 10 bytes and a limit of 5, headEnd is 2
    // and tailStart 7. Both cuts then move away from the gap's middle, off continuation bytes, so
    // the kept parts can only shrink.
    std::size_t headEnd = limit / 2;
    while (headEnd > 0 && isContinuation(static_cast<unsigned char>(text[headEnd]))) --headEnd;
    std::size_t tailStart = text.size() - (limit - limit / 2);
    while (tailStart < text.size() && isContinuation(static_cast<unsigned char>(text[tailStart]))) ++tailStart;
    return std::string(text.substr(0, headEnd)) + "\u2026" + std::string(text.substr(tailStart));
}
