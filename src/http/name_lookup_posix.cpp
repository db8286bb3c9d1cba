/*
 * Looks a host name up with getaddrinfo and turns the reply into a NameLookup, judging the status
 * before it touches the result list and freeing the list once the addresses are copied out as
 * text.
 */
#include <cctype>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "http/name_lookup.h"

namespace http {
namespace {

std::string lowerFirst(std::string text) {
    // The cast keeps a negative char out of tolower, which is defined only for unsigned char
    // values and EOF.
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

NameLookup resolveName(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps an address from being listed once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status == EAI_NONAME || status == EAI_NODATA) return noSuchHost();
    NameLookup answer;
    if (status != 0) {
        // EAI_AGAIN: no name server answered, whether it timed out, refused or failed.
        answer.outcome = status == EAI_AGAIN ? NameLookup::Outcome::unavailable : NameLookup::Outcome::failed;
        answer.text = lowerFirst(gai_strerror(status));
        return answer;
    }
    answer.outcome = NameLookup::Outcome::found;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address =
            entry->ai_family == AF_INET6
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr)
                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
        // An entry that cannot be written as text is skipped, so `found` can come back without
        // addresses.
        if (inet_ntop(entry->ai_family, address, text, sizeof text) != nullptr) answer.addresses.emplace_back(text);
    }
    freeaddrinfo(found);
    return answer;
}

}  // namespace http
