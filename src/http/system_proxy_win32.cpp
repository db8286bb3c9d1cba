// The system's proxy settings: the current user's Internet settings as WinHTTP reports
// them, with the WinHTTP default configuration and the registry as fall-backs.
#include <windows.h>
#include <winhttp.h>

#include "http/proxy.h"
#include "http/system_proxy.h"
#include "http/winhttp_win32.h"
#include "platform/wide_text_win32.h"

namespace platform {
namespace {

using http::SystemProxySettings;

// Takes a string that WinHTTP allocated, and frees it.
std::string taken(LPWSTR text) {
    if (text == nullptr) return "";
    // Copied before the memory is released; the caller must not use the pointer afterwards.
    std::string value = platform::toUtf8(text);
    GlobalFree(text);
    return value;
}

std::optional<SystemProxySettings> userSettings() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    // A failed call means that the source could not be read, which is different from settings that
    // are all empty.
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
    SystemProxySettings settings;
    settings.autoDetect = config.fAutoDetect != FALSE;
    // Each of the three strings is the caller's to free, so each goes through taken.
    settings.autoConfigUrl = taken(config.lpszAutoConfigUrl);
    settings.proxy = taken(config.lpszProxy);
    settings.bypass = taken(config.lpszProxyBypass);
    return settings;
}

std::optional<SystemProxySettings> winhttpDefault() {
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetDefaultProxyConfiguration(&info)) return std::nullopt;
    SystemProxySettings settings;
    // Both strings are taken before the access type is looked at, so that they are freed even when
    // they are not used.
    const std::string proxy = taken(info.lpszProxy);
    const std::string bypass = taken(info.lpszProxyBypass);
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        settings.proxy = proxy;
        settings.bypass = bypass;
    }
    return settings;
}

// Reads a string value in two calls, the first for its size in bytes and the second for its text.
// A value that is absent, of another type, or grown between the calls comes back as nothing.
std::optional<std::wstring> registryText(HKEY key, const wchar_t* name) {
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The size includes the terminating null, which is then trimmed: "a:1" arrives as 8 bytes, or
    // 4 units, and 3 remain.
    text.resize(size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

std::optional<SystemProxySettings> registrySettings() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    SystemProxySettings settings;
    DWORD enabled = 0;
    DWORD size = sizeof enabled;
    // A missing or unreadable switch counts as off.
    const bool proxyEnabled =
        RegGetValueW(key, nullptr, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled, &size) == ERROR_SUCCESS &&
        enabled != 0;
    // The registry can still hold a server while the proxy is switched off, so the text alone
    // proves nothing.
    if (proxyEnabled) {
        settings.proxy = platform::toUtf8(registryText(key, L"ProxyServer").value_or(L""));
        settings.bypass = platform::toUtf8(registryText(key, L"ProxyOverride").value_or(L""));
    }
    // Read whatever ProxyEnable says, as the switch governs the fixed proxy only.
    settings.autoConfigUrl = platform::toUtf8(registryText(key, L"AutoConfigURL").value_or(L""));
    RegCloseKey(key);
    return settings;
}

}  // namespace

http::ProxyChoice systemProxySettings() {
    const std::optional<SystemProxySettings> user = userSettings();
    // The same test as in systemProxyChoice; when it holds, the fall-backs would be ignored, so
    // they are not read at all.
    const bool userNamesOne = user && (!user->proxy.empty() || user->autoDetect);
    if (userNamesOne) return http::systemProxyChoice(user, std::nullopt, std::nullopt);
    return http::systemProxyChoice(user, winhttpDefault(), registrySettings());
}

}  // namespace platform
