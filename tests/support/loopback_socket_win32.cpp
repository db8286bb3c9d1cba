#include "support/loopback_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

namespace {

// Winsock is started once per process, before the first socket, and left running.
bool winsockStarted() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    return address;
}

SOCKET asSocket(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

int chunkSize(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

}  // namespace

std::optional<LoopbackConnection> LoopbackConnection::connect(int port) {
    if (!winsockStarted()) return std::nullopt;
    // Not inheritable, so that child processes of the test hold no copy of it.
    const SOCKET sock = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (sock == INVALID_SOCKET) return std::nullopt;
    LoopbackConnection connection(static_cast<std::intptr_t>(sock));
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    return connection;
}

void LoopbackConnection::close() {
    if (socket_ != -1) ::closesocket(asSocket(socket_));
    socket_ = -1;
}

bool LoopbackConnection::sendAll(std::string_view data) {
    while (!data.empty()) {
        const int sent = ::send(asSocket(socket_), data.data(), chunkSize(data.size()), 0);
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool LoopbackConnection::receiveExact(char* buffer, std::size_t size) {
    while (size > 0) {
        const int received = ::recv(asSocket(socket_), buffer, chunkSize(size), 0);
        if (received <= 0) return false;
        buffer += received;
        size -= static_cast<std::size_t>(received);
    }
    return true;
}

int freeLoopbackPort() {
    if (!winsockStarted()) return 0;
    const SOCKET sock = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (sock == INVALID_SOCKET) return 0;
    sockaddr_in address = loopbackAddress(0);
    int length = sizeof address;
    const bool bound = ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::closesocket(sock);
    return bound ? ntohs(address.sin_port) : 0;
}
