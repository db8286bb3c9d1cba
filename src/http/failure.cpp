/*
 * Turns a TransportError into an ExchangeFailure. classify() gets the kind-specific fields from
 * failureOf(), which leaves connect, read and write errors to socketFailure(), and then adds the
 * operation name and URL. Nothing here keeps state between calls.
 */
#include <cctype>

#include "http/transport.h"

namespace http {
namespace {

// Peer "h:443" with system text "connection refused", dialled, gives the cause "dial tcp h:443:
// connect: connection refused"; socketCause holds it from "connect:" on.
ExchangeFailure socketFailure(const TransportError& error, const char* operation, const char* systemCall) {
    ExchangeFailure failure;
    failure.kind = ExchangeFailure::Kind::socket;
    failure.socketOperation = operation;
    failure.socketCause = std::string(systemCall) + ": " + error.systemText;
    failure.cause = std::string(operation) + " tcp " + error.peer + ": " + failure.socketCause;
    return failure;
}

ExchangeFailure failureOf(const TransportError& error) {
    using Kind = TransportError::Kind;
    ExchangeFailure failure;
    switch (error.kind) {
        case Kind::canceled:
            // The kind keeps ExchangeFailure's default, as it does for protocol and other; only
            // the cause text tells these apart.
            failure.cause = "context canceled";
            return failure;
        case Kind::timeout:
            failure.kind = ExchangeFailure::Kind::timeout;
            failure.cause = error.text;
            return failure;
        case Kind::nameLookup:
            failure.kind = ExchangeFailure::Kind::nameLookup;
            failure.lookupHost = error.lookupHost;
            failure.lookupNotFound = error.lookupNotFound;
            failure.cause = "dial tcp: lookup " + error.lookupHost + ": " + error.text;
            return failure;
        case Kind::connect:
            return socketFailure(error, "dial", "connect");
        case Kind::read:
            return socketFailure(error, "read", "read");
        case Kind::write:
            return socketFailure(error, "write", "write");
        case Kind::protocol:
        case Kind::other:
            failure.cause = error.text;
            return failure;
    }
    // Reached only when no case matches, since each case returns by itself.
    return failure;
}

}  // namespace

std::string operationName(const std::string& method) {
    std::string name;
    for (char c : method) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "GET" is "get" by now and becomes "Get"; an empty method stays empty.
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

std::string durationText(std::chrono::milliseconds duration) {
    // Whole seconds are shortened: 30000 gives "30 s", 1500 stays "1500 ms", and 0 gives "0 s".
    if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

ExchangeFailure classify(const TransportError& error, const std::string& method, const std::string& url) {
    ExchangeFailure failure = failureOf(error);
    failure.operation = operationName(method);
    failure.url = url;
    return failure;
}

}  // namespace http
