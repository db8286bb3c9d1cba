// Reading an answer's head, and answering a proxy's challenge for credentials.
#include "common/ascii_text.h"
#include "http/url.h"
#include "http/winhttp_win32.h"
#include "platform/wide_text_win32.h"

namespace http::winhttp {

// Asks twice: the first call passes no buffer and just reports the size in bytes, terminator
// included. If it ends in another error, such as a missing header, the result is nullopt.
std::optional<std::wstring> queryText(HINTERNET request, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    // After success the size leaves out the terminator, so this drops it: for "OK" the first call
    // reports 6 bytes (3 characters), the second 4 bytes (2 characters).
    text.resize(size / sizeof(wchar_t));
    return text;
}

std::vector<Header> headersOf(const std::string& raw) {
    std::vector<Header> headers;
    // Starting at the first newline skips the status line.
    std::size_t start = raw.find('\n');
    while (start != std::string::npos && start + 1 < raw.size()) {
        const std::size_t end = raw.find('\n', start + 1);
        const std::string_view line = trimmedBlanks(
            std::string_view(raw).substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            headers.push_back(Header{std::string(trimmedBlanks(line.substr(0, colon))),
                                     std::string(trimmedBlanks(line.substr(colon + 1)))});
        }
        start = end;
    }
    return headers;
}

// Sets credentials for one scheme per call, the first usable in the order of the list below. True
// means the caller has to send the request again for them to take effect.
bool answerProxyChallenge(HINTERNET request, const std::string& proxy, bool basicAllowed, DWORD& schemesTried) {
    DWORD offered = 0, first = 0, target = 0;
    if (proxy.empty() || !WinHttpQueryAuthSchemes(request, &offered, &first, &target) ||
        target != WINHTTP_AUTH_TARGET_PROXY) {
        return false;
    }
    const std::optional<ProxyCredentials> credentials = proxyCredentials(proxy);
    for (DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_DIGEST,
                         WINHTTP_AUTH_SCHEME_BASIC}) {
        const bool needsName = scheme == WINHTTP_AUTH_SCHEME_DIGEST || scheme == WINHTTP_AUTH_SCHEME_BASIC;
        // Without credentials in the proxy address, Negotiate and NTLM remain, since they can use
        // the Windows logon.
        if ((offered & scheme) == 0 || (needsName && !credentials) || (schemesTried & scheme) != 0) continue;
        if (scheme == WINHTTP_AUTH_SCHEME_BASIC && !basicAllowed) continue;
        // Marked before the attempt, so a scheme the proxy rejects gives way to the next one in
        // the following round.
        schemesTried |= scheme;
        if (!credentials) {
            // The logged-on user's credentials go to proxies only when the policy allows it.
            DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
            WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof policy);
            return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr) !=
                   FALSE;
        }
        const std::wstring user = platform::toWide(credentials->user);
        const std::wstring password = platform::toWide(credentials->password);
        return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, user.c_str(), password.c_str(),
                                     nullptr) != FALSE;
    }
    return false;
}

}  // namespace http::winhttp
