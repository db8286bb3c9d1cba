#pragma once
// Reads HTTP/1.1 requests, one after another, from a connection of a test server: the
// request line, the header fields, and a body framed by Content-Length or in chunked
// transfer coding.
#include <cstddef>
#include <optional>
#include <string>

#include "support/loopback_socket.h"
#include "support/recorded_request.h"

class RequestReader {
public:
    explicit RequestReader(LoopbackConnection& connection) : connection_(connection) {}

    // The next request; nothing when the connection ended or the request is not HTTP.
    // A client that waits for "100 Continue" before sending its body is told to go on.
    std::optional<RecordedRequest> next();

private:
    // The next line without its line ending; nothing when the connection ended first.
    std::optional<std::string> line();
    // Exactly `size` bytes; nothing when the connection ended first.
    std::optional<std::string> bytes(std::size_t size);
    // Adds what the connection has to the buffer; false when it ended.
    bool fill();
    std::optional<std::string> chunkedBody();

    LoopbackConnection& connection_;
    std::string buffered_;
};
