/*
 * Writes an answer to the connection piece by piece and keeps the state from which complete()
 * tells whether another exchange may follow. A handler calls send() for a whole answer, or
 * sendHead(), then sendBody(), then endChunks() if the body is chunked; sendRaw() goes around that
 * bookkeeping. All bytes pass through write(), and a failed send shows only in broken() and
 * complete().
 */
#include "support/http_answer.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

// The reason phrases of the standard status codes, which a client may pass on.
std::string_view reasonPhrase(int status) {
    static const std::map<int, std::string_view> phrases = {
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {412, "Precondition Failed"},
        {416, "Range Not Satisfiable"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    // A code outside the table still gets a phrase, so a test can answer with any number.
    const auto phrase = phrases.find(status);
    return phrase == phrases.end() ? "Unknown" : phrase->second;
}

std::string toHex(std::size_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // Digits come out lowest first, hence the insert at the front: 300 gives c, 2, 1 and so "12c".
    // The do loop makes 0 come out as "0" instead of an empty string.
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value > 0);
    return text;
}

}  // namespace

void HttpAnswer::write(std::string_view data) {
    // After the first failure nothing more is sent, so later calls are harmless and broken_ stays
    // set.
    if (!broken_ && !connection_.sendAll(data)) broken_ = true;
}

void HttpAnswer::sendHeadWithFields(int status, const HttpHeaders& headers, std::string_view framingField) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reasonPhrase(status)) + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    // The framing field brings its own line ending, or is empty; the line break after it is the
    // empty line that ends the head.
    head += framingField;
    head += "\r\n";
    write(head);
    headSent_ = true;
}

void HttpAnswer::send(int status, std::string_view body, const HttpHeaders& headers) {
    // These two statuses have no body, so `body` is dropped and no length declared. The untouched
    // defaults (not chunked, nothing left) make the answer complete.
    if (status == 204 || status == 304) {
        sendHeadWithFields(status, headers, "");
        return;
    }
    sendHead(status, headers, body.size());
    sendBody(body);
}

void HttpAnswer::sendHead(int status, const HttpHeaders& headers, std::optional<std::size_t> length) {
    chunked_ = !length;
    // An answer to HEAD declares its framing but owes no bytes, so it counts as complete right
    // after the head.
    bodyLeft_ = toHead_ ? 0 : length.value_or(0);
    chunksEnded_ = toHead_;
    sendHeadWithFields(
        status, headers,
        length ? "Content-Length: " + std::to_string(*length) + "\r\n" : "Transfer-Encoding: chunked\r\n");
}

void HttpAnswer::sendBody(std::string_view piece) {
    // An empty piece must not go out as a chunk: a chunk of size 0 would end the body.
    if (toHead_ || piece.empty()) return;
    if (chunked_) {
        write(toHex(piece.size()) + "\r\n");
        write(piece);
        write("\r\n");
    } else {
        write(piece);
        // The minimum keeps the unsigned count from wrapping round when a handler sends more than
        // it declared.
        bodyLeft_ -= std::min(piece.size(), bodyLeft_);
    }
}

void HttpAnswer::sendRaw(std::string_view bytes) {
    write(bytes);
    headSent_ = false;  // never complete: the connection ends with the handler
}

void HttpAnswer::endChunks() {
    if (toHead_) return;
    write("0\r\n\r\n");
    chunksEnded_ = true;
}

bool HttpAnswer::complete() const { return headSent_ && !broken_ && (chunked_ ? chunksEnded_ : bodyLeft_ == 0); }
