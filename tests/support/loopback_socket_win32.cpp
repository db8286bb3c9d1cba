/*
 * Implements the loopback sockets with Winsock. Each socket made by newStreamSocket() first makes
 * sure Winsock has started, and a LoopbackSocket then owns the handle, so an early return on
 * failure closes it. Sizes are cut down to what Winsock's int parameters can hold, and the
 * callers' loops make up the rest.
 */
#include "support/loopback_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

namespace {

// Winsock is started once per process, before the first socket, and left running.
bool winsockStarted() {
    // The result is kept, so a failed start is not tried again and every later newStreamSocket()
    // returns an empty socket.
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

SOCKET asSocket(const LoopbackSocket& socket) { return static_cast<SOCKET>(socket.handle()); }

// Without the cap, a size above INT_MAX could turn negative in the cast. Sending 3 GiB, for
// example, offers at most 2147483647 bytes in the first call.
int chunkSize(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

// Not inheritable, so that child processes of the test hold no copy of it.
LoopbackSocket newStreamSocket() {
    if (!winsockStarted()) return LoopbackSocket();
    const SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    // Failure is mapped to an empty LoopbackSocket, so callers test for none and need not know
    // INVALID_SOCKET.
    return socket == INVALID_SOCKET ? LoopbackSocket() : LoopbackSocket(static_cast<std::intptr_t>(socket));
}

// Binds the socket to 127.0.0.1:`port` (0: a free port); the port it got, 0 on failure.
int bindLoopback(const LoopbackSocket& socket, int port) {
    // Serves as input to bind and then as output of getsockname, which fills in the port chosen
    // when 0 was asked for.
    sockaddr_in address = loopbackAddress(port);
    int length = sizeof address;
    const bool bound = ::bind(asSocket(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(asSocket(socket), reinterpret_cast<sockaddr*>(&address), &length) == 0;
    return bound ? ntohs(address.sin_port) : 0;
}

}  // namespace

void LoopbackSocket::close() {
    // Sockets need closesocket; the handle is then reset so that a repeated close() does nothing.
    if (handle_ != none) ::closesocket(static_cast<SOCKET>(handle_));
    handle_ = none;
}

std::optional<LoopbackConnection> LoopbackConnection::connect(int port) {
    LoopbackSocket socket = newStreamSocket();
    if (socket.handle() == LoopbackSocket::none) return std::nullopt;
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(asSocket(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::nullopt;
    }
    return LoopbackConnection(std::move(socket));
}

bool LoopbackConnection::sendAll(std::string_view data) {
    while (!data.empty()) {
        const int sent = ::send(asSocket(socket_), data.data(), chunkSize(data.size()), 0);
        if (sent <= 0) return false;
        // Drops only what was accepted, so both a partial send and a capped chunk continue at the
        // right byte.
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::size_t LoopbackConnection::receiveSome(char* buffer, std::size_t size) {
    const int received = ::recv(asSocket(socket_), buffer, chunkSize(size), 0);
    // An orderly end (0) and an error (negative) both become 0, which receiveExact() takes as the
    // end of the connection.
    return received > 0 ? static_cast<std::size_t>(received) : 0;
}

// The handle itself stays open and owned by socket_, so a thread still inside receiveSome() does
// not end up on a reused handle.
void LoopbackConnection::shutdown() {
    ::shutdown(asSocket(socket_), SD_BOTH);
    // Wine's shutdown does not wake a receive that waits in another thread; cancelling it does.
    CancelIoEx(reinterpret_cast<HANDLE>(asSocket(socket_)), nullptr);
}

std::optional<LoopbackListener> LoopbackListener::open() {
    LoopbackSocket socket = newStreamSocket();
    if (socket.handle() == LoopbackSocket::none) return std::nullopt;
    const int port = bindLoopback(socket, 0);
    // bindLoopback() reports failure as port 0, which a bound socket cannot have.
    if (port == 0 || ::listen(asSocket(socket), SOMAXCONN) != 0) return std::nullopt;
    return LoopbackListener(std::move(socket), port);
}

std::optional<LoopbackConnection> LoopbackListener::accept() {
    const SOCKET connection = ::accept(asSocket(socket_), nullptr, nullptr);
    if (connection == INVALID_SOCKET) return std::nullopt;
    return LoopbackConnection(LoopbackSocket(static_cast<std::intptr_t>(connection)));
}

int freeLoopbackPort() {
    // Destroyed on return without ever listening, so the port is free again and connections to it
    // are refused.
    const LoopbackSocket socket = newStreamSocket();
    return socket.handle() == LoopbackSocket::none ? 0 : bindLoopback(socket, 0);
}
