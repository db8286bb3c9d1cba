/*
 * Turns what libcurl reported about a badly ended transfer into the failure that callers see.
 * classify is the way in: failureOf settles the kind and the cause, looking at the stop flag first
 * and the CURLcode second, and classify then adds the method and the URL. Socket errors get their
 * text from the errno, while an unresolved name is put to the system resolver once more, so
 * classifying that failure can block for as long as a lookup takes.
 */
#include <cctype>
#include <cstring>

#include <netdb.h>
#include <sys/socket.h>

#include "platform/http_curl_posix.h"

namespace http::curl {
namespace {

// The system's text for an errno value, starting in lower case: "connection refused".
std::string systemText(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which need not lie in the buffer, so only the returned
    // pointer is used. The POSIX form returns an int and would not compile here.
    std::string text = strerror_r(error, buffer, sizeof buffer);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

struct LookupAnswer {
    bool notFound = false;
    std::string text;
};

// libcurl only says that a name did not resolve; the resolver itself tells whether the
// name does not exist or could not be looked up just now.
LookupAnswer askResolver(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int answer = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (found != nullptr) freeaddrinfo(found);
    // The second lookup may succeed where libcurl's did not; no reason is known then, so the text
    // stays general and the name does not count as missing.
    if (answer == 0) return {false, "lookup failed"};
    // EAI_NODATA means that the name exists but has no address, which for a connection comes to
    // the same as a missing name.
    if (answer == EAI_NONAME || answer == EAI_NODATA) return {true, "no such host"};
    std::string text = gai_strerror(answer);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return {false, text};
}

// For "dial", "connect" and ECONNREFUSED the cause reads "dial tcp PEER: connect: connection
// refused"; without an errno, libcurl's text takes the place of the last part.
ExchangeFailure socketFailure(const TransferError& error, const char* operation, const char* systemCall) {
    ExchangeFailure failure;
    failure.kind = ExchangeFailure::Kind::socket;
    failure.socketOperation = operation;
    failure.socketCause = std::string(systemCall) + ": " +
                          (error.systemError != 0 ? systemText(error.systemError) : error.text);
    failure.cause = std::string(operation) + " tcp " + error.peer + ": " + failure.socketCause;
    return failure;
}

ExchangeFailure failureOf(const TransferError& error) {
    ExchangeFailure failure;
    // A stop wins over whatever code the transfer ended with, and the kind keeps its default.
    if (error.canceled) {
        failure.cause = "context canceled";
        return failure;
    }
    switch (error.code) {
        case CURLE_OPERATION_TIMEDOUT:
            failure.kind = ExchangeFailure::Kind::timeout;
            failure.cause = error.text;
            return failure;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: {
            const LookupAnswer answer = askResolver(error.lookupHost);
            failure.kind = ExchangeFailure::Kind::nameLookup;
            failure.lookupHost = error.lookupHost;
            failure.lookupNotFound = answer.notFound;
            failure.cause = "dial tcp: lookup " + error.lookupHost + ": " + answer.text;
            return failure;
        }
        case CURLE_COULDNT_CONNECT:
            return socketFailure(error, "dial", "connect");
        case CURLE_RECV_ERROR:
            return socketFailure(error, "read", "read");
        case CURLE_SEND_ERROR:
            return socketFailure(error, "write", "write");
        case CURLE_GOT_NOTHING:
            failure.cause = "the server closed the connection without answering";
            return failure;
        default:
            failure.cause = error.text.empty() ? curl_easy_strerror(error.code) : error.text;
            return failure;
    }
}

}  // namespace

std::string operationName(const std::string& method) {
    std::string name;
    // "DELETE" becomes "delete" here and "Delete" below; an empty method stays empty.
    for (char c : method) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

ExchangeFailure classify(const TransferError& error, const std::string& method, const std::string& url) {
    ExchangeFailure failure = failureOf(error);
    failure.operation = operationName(method);
    failure.url = url;
    return failure;
}

}  // namespace http::curl
