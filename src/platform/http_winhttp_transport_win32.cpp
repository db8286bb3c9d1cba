// The WinHTTP transport's session, its text conversions, and the proxies that an
// auto-config script or auto-detection names.
#include "platform/http_winhttp_win32.h"

namespace http {
namespace winhttp {

// The first call, with no buffer, only returns how many UTF-16 units are needed; the second fills
// a string of exactly that size. The length is passed, so no terminator is counted: the two bytes
// of "é" give a size of 1. Empty text returns early because the system call refuses a length of
// zero.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

// The mirror of wide(), sized and filled by the same two calls. One unit may need up to three
// bytes, so the size has to be asked for, not taken from text.size().
std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

std::string errorText(DWORD error) {
    wchar_t* buffer = nullptr;
    // WinHTTP keeps the messages for its own range of error numbers in winhttp.dll, and the
    // system's table does not hold them, so the range decides where the text is looked up.
    const bool fromWinHttp = error >= WINHTTP_ERROR_BASE && error <= WINHTTP_ERROR_LAST;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (fromWinHttp ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text and stores its address
    // in buffer, hence the cast of a pointer to a pointer and the LocalFree below.
    const DWORD length = FormatMessageW(flags, fromWinHttp ? GetModuleHandleW(L"winhttp.dll") : nullptr, error, 0,
                                        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length > 0 ? narrow(std::wstring(buffer, length)) : "error " + std::to_string(error);
    if (buffer != nullptr) LocalFree(buffer);
    // System messages end in a full stop and a line break; without them, and with a small first
    // letter, the text fits inside a longer message: "Access is denied.\r\n" becomes "access is
    // denied".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// An empty proxy means a direct connection, whatever proxy the system has set. The handle is empty
// when WinHttpOpen fails, so callers must test it before use.
Handle openSession(const std::string& proxy, bool requireTls12) {
    const std::wstring proxyName = wide(proxy);
    Handle session(proxy.empty() ? WinHttpOpen(L"mapdata-installer", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                               WINHTTP_NO_PROXY_BYPASS, 0)
                                 : WinHttpOpen(L"mapdata-installer", WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxyName.c_str(),
                                               L"", 0));
    if (session && requireTls12) {
        // The option replaces the whole set of allowed protocols, so every version that may be
        // used has to be in the mask.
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

    // No value means that no answer could be had: there is no session or the lookup failed. An
    // empty string is an answer too: it names no proxy for this URL.
    std::optional<std::string> autoProxyFor(const std::string& url, const ProxyChoice& choice) override {
        if (!session_) return std::nullopt;
        WINHTTP_AUTOPROXY_OPTIONS autoProxy{};
        // Kept in a variable because autoProxy holds only a pointer to its text, which must last
        // until the lookup returns.
        const std::wstring script = wide(choice.autoConfigUrl);
        if (choice.autoDetect) {
            autoProxy.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
            autoProxy.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        }
        // Both sources may be set at once; WinHTTP then tries detection first and turns to the
        // script's URL if that finds nothing.
        if (!script.empty()) {
            autoProxy.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
            autoProxy.lpszAutoConfigUrl = script.c_str();
        }
        autoProxy.fAutoLogonIfChallenged = TRUE;
        WINHTTP_PROXY_INFO answer{};
        if (!WinHttpGetProxyForUrl(session_.get(), wide(url).c_str(), &autoProxy, &answer)) return std::nullopt;
        std::string proxies;
        if (answer.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && answer.lpszProxy != nullptr) {
            proxies = narrow(answer.lpszProxy);
        }
        // WinHTTP hands both strings over to the caller, to be released with GlobalFree; the proxy
        // list has been copied by now.
        if (answer.lpszProxy != nullptr) GlobalFree(answer.lpszProxy);
        if (answer.lpszProxyBypass != nullptr) GlobalFree(answer.lpszProxyBypass);
        return proxies;
    }

private:
    const ClientOptions options_;
    Handle session_;
};

}  // namespace
}  // namespace winhttp

// A session that could not be opened does not show here: the transport is still made, and its
// autoProxyFor then returns no value.
std::unique_ptr<Transport> makeTransport(const ClientOptions& options) {
    return std::make_unique<winhttp::WinHttpTransport>(options);
}

}  // namespace http
