/*
 * Looks a host name up with GetAddrInfoW, after starting Winsock on the first call, and turns the
 * reply into a NameLookup with UTF-8 texts.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "http/name_lookup.h"
#include "http/winhttp_win32.h"
#include "platform/wide_text_win32.h"

namespace http {

NameLookup resolveName(const std::string& host) {
    static std::once_flag started;
    // Winsock has to be started before a lookup; call_once makes other threads wait until the
    // first has done so.
    std::call_once(started, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    const int status = GetAddrInfoW(platform::toWide(host).c_str(), nullptr, &hints, &found);
    if (status == WSAHOST_NOT_FOUND || status == WSANO_DATA) return noSuchHost();
    NameLookup answer;
    if (status != 0) {
        // WSATRY_AGAIN: no name server answered, whether it timed out, refused or failed.
        answer.outcome = status == WSATRY_AGAIN ? NameLookup::Outcome::unavailable : NameLookup::Outcome::failed;
        answer.text = winhttp::errorText(static_cast<DWORD>(status));
        return answer;
    }
    answer.outcome = NameLookup::Outcome::found;
    for (const ADDRINFOW* entry = found; entry != nullptr; entry = entry->ai_next) {
        wchar_t text[INET6_ADDRSTRLEN] = {};
        // Set anew for each entry, because the call overwrites it with the length it wrote.
        DWORD size = INET6_ADDRSTRLEN;
        // No service name was asked for, so the port is zero and the text is the address alone,
        // without port or brackets.
        if (WSAAddressToStringW(entry->ai_addr, static_cast<DWORD>(entry->ai_addrlen), nullptr, text, &size) == 0) {
            answer.addresses.push_back(platform::toUtf8(text));
        }
    }
    FreeAddrInfoW(found);
    return answer;
}

}  // namespace http
