// WinHTTP's failures told in the client's transport-free terms, with what support needs:
// why a connection could not be made, and what was wrong with a certificate.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>

#include "http/name_lookup.h"
#include "http/winhttp_win32.h"
#include "platform/system_error_win32.h"

namespace http::winhttp {
namespace {

// ERROR_WINHTTP_SECURE_FAILURE is the general code and also covers handshakes that failed before a
// certificate was judged; transportErrorOf tells the two apart by the reported flags.
bool isCertificateError(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
            return true;
        default:
            return false;
    }
}

// The flags of WINHTTP_CALLBACK_STATUS_SECURE_FAILURE that judge the certificate.
constexpr DWORD certificateFlags =
    WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED |
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED | WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID |
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE |
    WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT;

// The problems that WINHTTP_CALLBACK_STATUS_SECURE_FAILURE reported, in words.
std::string certificateProblems(DWORD flags) {
    // The order here is the order of the words in the text. The secure channel error is listed
    // although certificateFlags leaves it out, so it can still explain a failed handshake.
    static const std::pair<DWORD, const char*> problems[] = {
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "untrusted root"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "revoked"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "revocation could not be checked (offline)"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "wrong name"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "expired or not yet valid"},
        {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "not meant for servers"},
        {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "invalid certificate"},
        {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "secure channel error"},
    };
    std::string text;
    for (const auto& [flag, words] : problems) {
        // Flags for an invalid CA and a wrong name give "untrusted root, wrong name"; no known
        // flag gives an empty text.
        if ((flags & flag) != 0) text += (text.empty() ? "" : ", ") + std::string(words);
    }
    return text;
}

// The short text of a connection's socket error, as on other systems.
std::string socketErrorText(int error) {
    switch (error) {
        case WSAECONNREFUSED:
            return "connection refused";
        case WSAENETUNREACH:
            return "network is unreachable";
        case WSAEHOSTUNREACH:
            return "no route to host";
        case WSAENETDOWN:
            return "network is down";
        case WSAEADDRNOTAVAIL:
            return "cannot assign requested address";
        case WSAEACCES:
            return "permission denied";
        default:
            return platform::systemErrorText(static_cast<unsigned long>(error));
    }
}

// Lets a unique_ptr own a heap-allocated SOCKET, so that each return from connectError closes the
// socket and frees its memory.
struct SocketCloser {
    void operator()(SOCKET* handle) const {
        closesocket(*handle);
        delete handle;
    }
};

// Connects to `address` once more, within `limit` and the stop context: the system's own
// word on why WinHTTP could not. 0 when it connects now, WSAETIMEDOUT when the limit ran out.
int connectError(const std::string& address, int port, std::chrono::milliseconds limit, const StopContext& context) {
    ADDRINFOA hints{};
    // The address must be a numeric literal: getaddrinfo then does no name lookup, which could
    // block beyond the limit. A host name fails here and ends as WSAEINVAL.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOA* found = nullptr;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        return WSAEINVAL;
    }
    const std::unique_ptr<ADDRINFOA, void (*)(ADDRINFOA*)> owned(found, freeaddrinfo);
    const std::unique_ptr<SOCKET, SocketCloser> probe(new SOCKET(socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP)));
    if (*probe == INVALID_SOCKET) return WSAGetLastError();
    // A blocking connect could be neither stopped nor held to the limit. Non-blocking, it normally
    // returns at once with WSAEWOULDBLOCK, and the loop below waits for the outcome.
    u_long nonBlocking = 1;
    ioctlsocket(*probe, FIONBIO, &nonBlocking);
    if (connect(*probe, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0) return 0;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return WSAGetLastError();
    const auto giveUpAt = std::chrono::steady_clock::now() + limit;
    while (!context.stopped() && std::chrono::steady_clock::now() < giveUpAt) {
        // select overwrites the sets, so they are filled anew in each round.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(*probe, &writable);
        FD_SET(*probe, &failed);
        // Waits in slices of 100 ms, so a stop is noticed within about that time even when the
        // limit is many seconds.
        timeval slice{0, 100 * 1000};
        // Winsock ignores the first argument. An elapsed slice and a failing select both lead back
        // to the loop's condition, which ends the wait.
        if (select(0, nullptr, &writable, &failed, &slice) <= 0) continue;
        int error = 0;
        int size = sizeof error;
        // Winsock reports a failed connect in the third set and a successful one as writable; the
        // reason for a failure has to be fetched from the socket with SO_ERROR.
        getsockopt(*probe, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
        return FD_ISSET(*probe, &failed) ? error : 0;
    }
    // A stop ends up here as well, so the caller has to check the context before it takes this
    // value for a timeout.
    return WSAETIMEDOUT;
}

}  // namespace

// Runs after WinHTTP has given up: it resolves the host it was connecting to (the proxy's, if one
// is set), then probes the address. Lookup and probe are each given the full connect timeout, so
// the diagnosis can add up to about twice that to the failure.
TransportError connectFailure(const FailureScene& scene, const ClientOptions& options, const StopContext& context) {
    using Kind = TransportError::Kind;
    // WinHTTP says only that it could not connect; the resolver and a second attempt say why.
    const NameLookup lookup = lookUpHost(scene.connectionHost, options.connectTimeout, context);
    if (lookup.outcome == NameLookup::Outcome::canceled) return TransportError::of(Kind::canceled);
    // Without an address there is nothing to probe, so the text stays general.
    if (lookup.outcome != NameLookup::Outcome::found) {
        return TransportError::socket(Kind::connect, scene.peer, "the connection could not be made");
    }
    // Probes the first address alone; the error reported is that address's, even if the host has
    // several.
    const int error = connectError(lookup.addresses.front(), scene.connectionPort, options.connectTimeout, context);
    // Has to come before the timeout check, because connectError returns WSAETIMEDOUT for a stop
    // too.
    if (context.stopped()) return TransportError::of(Kind::canceled);
    if (error == WSAETIMEDOUT) {
        return TransportError::of(
            Kind::timeout, "dial tcp " + scene.peer + ": no connection within " + durationText(options.connectTimeout));
    }
    if (error == 0) {
        return TransportError::socket(Kind::connect, scene.peer,
                                      "the connection could not be made (a new attempt succeeded)");
    }
    return TransportError::socket(Kind::connect, scene.peer, socketErrorText(error));
}

// Turns an error code into a client error with the help of the scene: the same timeout code means
// a different limit depending on how far the exchange had come. Codes without a case of their own,
// and not about TLS, keep the system's text under Kind::other.
TransportError transportErrorOf(DWORD error, const FailureScene& scene, const ClientOptions& options) {
    using Kind = TransportError::Kind;
    switch (error) {
        case ERROR_WINHTTP_TIMEOUT:
        case ERROR_TIMEOUT:
        case WSAETIMEDOUT:  // some WinHTTP implementations pass the socket's own on
            // No connection yet, so the connect limit ran out. The text names the peer, which is
            // the proxy when one is used, while the handshake text below names the target server.
            if (scene.sending && !scene.connected) {
                return TransportError::of(Kind::timeout, "dial tcp " + scene.peer + ": no connection within " +
                                                             durationText(options.connectTimeout));
            }
            if (scene.sending && scene.https) {
                return TransportError::of(Kind::timeout, "TLS handshake with " + scene.target + " timed out after " +
                                                             durationText(options.tlsHandshakeTimeout));
            }
            // The wait had been shortened to what the minimum rate left, so the idle limit's text
            // would give the wrong duration.
            if (scene.rateCut) return TransportError::of(Kind::timeout, scene.rateText);
            return TransportError::of(
                Kind::timeout, "the transfer was idle for " + durationText(options.idleTimeout) + ": nothing received");
        case ERROR_WINHTTP_CONNECTION_ERROR:
            // The phase decides the kind: a connection lost while sending is a write error, one
            // lost while waiting for the answer a read error.
            return TransportError::socket(scene.sending ? Kind::write : Kind::read, scene.peer,
                                          "connection reset by peer");
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
            return TransportError::of(Kind::protocol, "malformed HTTP response: " + errorText(error));
        default:
            break;
    }
    if (!isCertificateError(error)) return TransportError::of(Kind::other, errorText(error));
    // The flags come from the status callback, which runs apart from the failing call; they are 0
    // if it reported nothing, and the details are then the error's text alone.
    const std::string problems = certificateProblems(scene.secureFailure);
    const std::string details = errorText(error) + (problems.empty() ? "" : " (" + problems + ")");
    // A secure failure with no word on the certificate is a negotiation that failed (no
    // protocol version or cipher in common, a peer that is no TLS server): the
    // certificate was never judged.
    if (error == ERROR_WINHTTP_SECURE_FAILURE && (scene.secureFailure & certificateFlags) == 0) {
        return TransportError::of(Kind::other, "TLS handshake with " + scene.target + " failed: " + details);
    }
    return TransportError::of(Kind::other, "TLS certificate verification failed: " + details);
}

}  // namespace http::winhttp
