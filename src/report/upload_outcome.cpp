/*
 * Sorts a status code into a class by range, and turns a failed exchange into an error text chosen
 * by its kind plus a separate line naming the operation and URL.
 */
#include "report/upload_outcome.h"

#include "common/printable_text.h"

StatusClass classifyStatus(int code) {
    if (code >= 200 && code <= 299) return StatusClass::success;
    if (code >= 400 && code <= 499) return StatusClass::clientError;
    if (code >= 500) return StatusClass::serverError;
    // Codes below 200 and from 300 to 399 end here, so a redirect answer that reaches this point
    // is unexpected.
    return StatusClass::unexpected;
}

Failure exchangeError(const http::ExchangeFailure& failure) {
    using Kind = http::ExchangeFailure::Kind;
    switch (failure.kind) {
        case Kind::timeout:
            return Failure("request timed out");
        case Kind::nameLookup:
            return Failure("DNS Error: Could not resolve host " + failure.lookupHost +
                           " (IsNotFound: " + (failure.lookupNotFound ? "true" : "false") + ")");
        case Kind::socket:
            return Failure("Socket Error on " + failure.socketOperation + ": " + failure.socketCause);
        // Leaves the switch for the generic message below; having no default lets compilers warn
        // when a new kind is not handled.
        case Kind::other:
            break;
    }
    return Failure("Generic Network failure: " + failure.text());
}

std::string operationLine(const http::ExchangeFailure& failure) {
    // A redirect's Location may have put the peer's bytes into the URL.
    return "Operation: " + failure.operation + ", URL: " + escapeControlCharacters(failure.url) + "\n";
}
