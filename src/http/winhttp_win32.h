#pragma once
// The WinHTTP transport: a session, connection and request handle of its own per
// exchange (the session carries the exchange's proxy), used synchronously. A stop signal
// closes the request handle, which makes the call in progress return.
#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/transport.h"

namespace http::winhttp {

struct HandleCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The text of a WinHTTP error code (WinHTTP keeps its own), or of a system error code.
std::string errorText(DWORD error);
// A session that goes through `proxy` ("" for none), with the client's TLS rules.
Handle openSession(const std::string& proxy, bool requireTls12);

// A header of the request's answer as text (WINHTTP_QUERY_*), when it has one.
std::optional<std::wstring> queryText(HINTERNET request, DWORD what);
// The "Name: value" lines of a raw head, after its status line.
std::vector<Header> headersOf(const std::string& rawHead);
// Sets the credentials for the strongest scheme of a 407 answer that is not in
// `schemesTried` (which it extends): those of the proxy address, or else the logged-on
// user's (Negotiate and NTLM only, as the auto-logon policy allows for proxies); Basic
// only when `basicAllowed` (see ClientOptions). False when no scheme fits or the challenge
// is not the proxy's.
bool answerProxyChallenge(HINTERNET request, const std::string& proxy, bool basicAllowed, DWORD& schemesTried);

// What an exchange knew when a WinHTTP call failed.
struct FailureScene {
    bool sending = false;    // the request was still going out (connection, handshake, request)
    bool connected = false;  // the TCP connection stood
    bool https = false;
    bool rateCut = false;        // the wait was cut short by the minimum rate, not the idle limit
    std::string rateText;        // the minimum rate's failure text
    std::string peer;            // "host:port" of the server, or of the proxy
    std::string target;          // "host:port" of the server
    std::string connectionHost;  // the host that the connection goes to
    int connectionPort = 0;
    DWORD secureFailure = 0;  // the WINHTTP_CALLBACK_STATUS_FLAG_* of a failed TLS handshake
};
// A failure of kinds other than cancellation, name lookup and connection.
TransportError transportErrorOf(DWORD error, const FailureScene& scene, const ClientOptions& options);
// ERROR_WINHTTP_CANNOT_CONNECT, with the system's reason found by trying once more.
TransportError connectFailure(const FailureScene& scene, const ClientOptions& options, const StopContext& context);

std::unique_ptr<Exchange> openExchange(const ClientOptions& options, HopRequest request, const StopContext& context);

}  // namespace http::winhttp
