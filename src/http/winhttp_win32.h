#pragma once
// The WinHTTP transport: a session, connection and request handle of its own per
// exchange (the session carries the exchange's proxy), used synchronously. A stop signal
// closes the request handle, which makes the call in progress return.
// Internal to src/platform/.
#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>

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

std::unique_ptr<Exchange> openExchange(const ClientOptions& options, HopRequest request, const StopContext& context);

}  // namespace http::winhttp
