/*
 * Cuts a stream of bytes into requests. fill() appends to buffered_ what arrives, line() and
 * bytes() take from its front, and next() builds a request from them. Bytes past the end of one
 * request stay buffered for the following one, so a connection needs the same reader throughout.
 * Once next() returns nothing, the place in the stream is no longer known and the connection
 * should be given up.
 */
#include "support/http_request_reader.h"

#include <algorithm>
#include <charconv>

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone has no first character to cut from.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A whole decimal or hexadecimal number; nothing when `text` is anything else.
std::optional<std::size_t> number(const std::string& text, int base) {
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // from_chars stops at the first character that does not fit and reports overflow as an error.
    // "12x" is refused because it stops before the end, and so is "0x1f" in base 16, which takes
    // no prefix.
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
    return value;
}

// Looks for a whole element of a comma-separated list: "gzip, chunked" is compared as "gzip" and
// then "chunked". The last element has no comma, so the end of the text stands in for one and the
// next start lies past it.
bool containsName(const std::string& list, const std::string& name) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (sameName(trimmed(list.substr(start, comma - start)), name)) return true;
        start = comma + 1;
    }
    return false;
}

}  // namespace

bool RequestReader::fill() {
    char buffer[16384];
    const std::size_t received = connection_.receiveSome(buffer, sizeof buffer);
    buffered_.append(buffer, received);
    return received > 0;
}

// An empty string means an empty line and nothing means the end of the connection; callers rely on
// the difference. A bare line feed ends a line as well as CR LF does, and the check for end > 0
// keeps the look at the character before it inside the buffer.
std::optional<std::string> RequestReader::line() {
    std::size_t end;
    while ((end = buffered_.find('\n')) == std::string::npos) {
        if (!fill()) return std::nullopt;
    }
    std::string text = buffered_.substr(0, end > 0 && buffered_[end - 1] == '\r' ? end - 1 : end);
    buffered_.erase(0, end + 1);
    return text;
}

// A size of 0 returns at once without touching the connection, so a request without a body does
// not wait for more data.
std::optional<std::string> RequestReader::bytes(std::size_t size) {
    while (buffered_.size() < size) {
        if (!fill()) return std::nullopt;
    }
    std::string taken = buffered_.substr(0, size);
    buffered_.erase(0, size);
    return taken;
}

std::optional<std::string> RequestReader::chunkedBody() {
    std::string body;
    for (;;) {
        const std::optional<std::string> sizeLine = line();
        if (!sizeLine) return std::nullopt;
        // Anything after a semicolon is a chunk extension and is ignored: "1a;name=x" gives a
        // chunk of 26 bytes.
        const std::optional<std::size_t> size = number(trimmed(sizeLine->substr(0, sizeLine->find(';'))), 16);
        if (!size) return std::nullopt;
        if (*size == 0) break;
        const std::optional<std::string> chunk = bytes(*size);
        // Each chunk is followed by a line ending of its own, which line() reads as an empty line.
        // An ended connection gives nothing, which also differs from "".
        if (!chunk || line() != "") return std::nullopt;
        body += *chunk;
    }
    // Trailer fields, which no test looks at, up to the empty line.
    for (std::optional<std::string> trailer = line(); trailer != ""; trailer = line()) {
        if (!trailer) return std::nullopt;
    }
    return body;
}

std::optional<RecordedRequest> RequestReader::next() {
    std::optional<std::string> requestLine = line();
    while (requestLine == "") requestLine = line();  // empty lines may come before a request
    if (!requestLine) return std::nullopt;
    const std::size_t firstSpace = requestLine->find(' ');
    const std::size_t lastSpace = requestLine->rfind(' ');
    // Two separate spaces are needed. The target is all that lies between the first and the last:
    // "GET /a?x=1 HTTP/1.1" gives the target "/a?x=1" and the path "/a".
    if (firstSpace == std::string::npos || firstSpace == lastSpace ||
        !requestLine->substr(lastSpace + 1).starts_with("HTTP/1.")) {
        return std::nullopt;
    }
    RecordedRequest request;
    request.method = requestLine->substr(0, firstSpace);
    request.target = requestLine->substr(firstSpace + 1, lastSpace - firstSpace - 1);
    request.path = request.target.substr(0, request.target.find('?'));

    for (std::optional<std::string> field = line(); field != ""; field = line()) {
        if (!field) return std::nullopt;
        const std::size_t colon = field->find(':');
        if (colon == std::string::npos) return std::nullopt;
        // Repeated fields stay separate entries in the order they came.
        request.headers.emplace_back(field->substr(0, colon), trimmed(field->substr(colon + 1)));
    }

    const bool chunked = containsName(request.header("Transfer-Encoding"), "chunked");
    const std::optional<std::size_t> length =
        request.hasHeader("Content-Length") ? number(request.header("Content-Length"), 10) : std::size_t{0};
    // Chunked coding wins over Content-Length, so an unreadable length matters only without it.
    // Past this line *length may be read whenever the body is not chunked.
    if (!chunked && !length) return std::nullopt;
    // This has to go out before the body is read, or client and server would each wait for the
    // other. Without a body to wait for, it is not sent.
    if ((chunked || *length > 0) && sameName(request.header("Expect"), "100-continue") &&
        !connection_.sendAll("HTTP/1.1 100 Continue\r\n\r\n")) {
        return std::nullopt;
    }
    std::optional<std::string> body = chunked ? chunkedBody() : bytes(*length);
    if (!body) return std::nullopt;
    request.body = std::move(*body);
    return request;
}
