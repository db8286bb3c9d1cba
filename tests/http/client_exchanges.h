#pragma once
// Requests sent with the HTTP client, and what came back, for the client's own tests.
#include <chrono>
#include <cstddef>
#include <string>
#include <variant>

#include "common/byte_reader.h"
#include "http/client.h"

using Outcome = std::variant<http::Response, http::ExchangeFailure>;

// The default options with a connection time-out short enough for a test.
http::ClientOptions quickOptions();

// Sends `request` with a client of its own that is never stopped.
Outcome sendRequest(const http::Request& request, http::ClientOptions options = quickOptions());

http::Request get(const std::string& url);

// The response or the failure of an outcome; a test failure when it is the other one.
http::Response& responseOf(Outcome& outcome);
const http::ExchangeFailure& failureOf(const Outcome& outcome);

// Everything `reader` gives, read `bufferSize` bytes at a time, or its first failure.
Expected<std::string> readAll(ByteReader& reader, std::size_t bufferSize = 4096);

// The whole body of a response, which is then closed; a test failure when reading fails.
std::string bodyOf(http::Response& response);
