// The WinHTTP transport's session, its text conversions, and the proxies that an
// auto-config script or auto-detection names.
#include "http/url.h"
#include "http/winhttp_win32.h"
#include "platform/system_error_win32.h"
#include "platform/wide_text_win32.h"

namespace http {
namespace winhttp {

// Codes within WinHTTP's own range are looked up in the message table of winhttp.dll, all others
// in the system's. When the lookup finds nothing, the number itself is the text, such as "error
// 12002".
std::string errorText(DWORD error) {
    if (error < WINHTTP_ERROR_BASE || error > WINHTTP_ERROR_LAST) return platform::systemErrorText(error);
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_HMODULE,
                       GetModuleHandleW(L"winhttp.dll"), error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A failed lookup leaves the buffer null and the length 0, which makes an empty view and leads
    // to the fallback text below.
    std::wstring_view message(buffer, length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.remove_suffix(1);
    }
    std::string text = message.empty() ? "error " + std::to_string(error) : platform::toUtf8(message);
    // The view points into this buffer, so it can be freed only after the conversion to UTF-8.
    if (buffer != nullptr) LocalFree(buffer);
    return text;
}

Handle openSession(const std::string& proxy, bool requireTls12) {
    // WinHTTP takes a proxy as host:port; not every implementation accepts the scheme
    // before it that a proxy variable usually carries ("http://proxy:8080").
    const Expected<UrlParts> address = parseProxyAddress(proxy);
    // A proxy that does not parse as an address goes to WinHTTP as it was given.
    const std::wstring proxyName = platform::toWide(address ? address->authority() : proxy);
    // Without a proxy the session is told to go direct, so that a proxy set for WinHTTP on the
    // machine does not apply. The handle is empty when WinHttpOpen fails, so callers test it
    // before use.
    Handle session(proxy.empty()
                       ? WinHttpOpen(L"mapdata-installer", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0)
                       : WinHttpOpen(L"mapdata-installer", WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxyName.c_str(), L"", 0));
    if (session && requireTls12) {
        DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
        if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
            // Systems that do not know TLS 1.3 refuse the flag.
            protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
            WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
        }
    }
    return session;
}

namespace {

class WinHttpTransport final : public Transport {
public:
    // The transport's own session only asks for auto-config answers; each exchange has
    // a session of its own that carries its proxy.
    explicit WinHttpTransport(const ClientOptions& options) : options_(options), session_(openSession("", false)) {}

    std::unique_ptr<Exchange> open(HopRequest request, const StopContext& context) override {
        return openExchange(options_, std::move(request), context);
    }

    // None means that no answer was found (no session, or the lookup failed). An empty string is
    // an answer too: the URL is to be reached directly. Otherwise the text is the proxy list as
    // WinHTTP words it.
    std::optional<std::string> autoProxyFor(const std::string& url, const ProxyChoice& choice) override {
        if (!session_) return std::nullopt;
        WINHTTP_AUTOPROXY_OPTIONS autoProxy{};
        const std::wstring script = platform::toWide(choice.autoConfigUrl);
        // Detection and a script address can both be set; WinHTTP then tries detection first and
        // falls back to the script.
        if (choice.autoDetect) {
            autoProxy.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
            autoProxy.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        if (!script.empty()) {
            autoProxy.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
            // The options keep only a pointer, so `script` has to outlive the
            // WinHttpGetProxyForUrl call.
            autoProxy.lpszAutoConfigUrl = script.c_str();
        }
        autoProxy.fAutoLogonIfChallenged = TRUE;
        WINHTTP_PROXY_INFO answer{};
        if (!WinHttpGetProxyForUrl(session_.get(), platform::toWide(url).c_str(), &autoProxy, &answer))
            return std::nullopt;
        std::string proxies;
        if (answer.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && answer.lpszProxy != nullptr) {
            proxies = platform::toUtf8(answer.lpszProxy);
        }
        // WinHTTP hands both strings over to the caller, so they are freed whatever the access
        // type, and only after the proxy has been copied.
        if (answer.lpszProxy != nullptr) GlobalFree(answer.lpszProxy);
        if (answer.lpszProxyBypass != nullptr) GlobalFree(answer.lpszProxyBypass);
        return proxies;
    }

private:
    // A copy, so the transport does not depend on how long the caller keeps its options.
    const ClientOptions options_;
    Handle session_;
};

}  // namespace
}  // namespace winhttp

std::unique_ptr<Transport> makeTransport(const ClientOptions& options) {
    return std::make_unique<winhttp::WinHttpTransport>(options);
}

}  // namespace http
