/*
 * Implements the loopback sockets with POSIX calls. Connections and listeners both start from
 * newStreamSocket(), and a LoopbackSocket owns the descriptor throughout, so an early return on
 * failure closes it. Calls that transfer data or accept connections are repeated when a signal
 * interrupts them.
 */
#include "support/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

int asDescriptor(const LoopbackSocket& socket) { return static_cast<int>(socket.handle()); }

// A socket bound to 127.0.0.1:`port` (0: a free port), and the port it got; 0 on failure.
int bindLoopback(const LoopbackSocket& socket, int port) {
    // Holds the requested address for bind, then is overwritten by getsockname with the real one,
    // which is how a request for port 0 learns its number.
    sockaddr_in address = loopbackAddress(port);
    socklen_t length = sizeof address;
    const bool bound = ::bind(asDescriptor(socket), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(asDescriptor(socket), reinterpret_cast<sockaddr*>(&address), &length) == 0;
    return bound ? ntohs(address.sin_port) : 0;
}

// Close-on-exec keeps programs started by the test from holding the socket open. A failed call
// returns -1, which equals LoopbackSocket::none.
LoopbackSocket newStreamSocket() { return LoopbackSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

}  // namespace

void LoopbackSocket::close() {
    if (handle_ != none) ::close(static_cast<int>(handle_));
    // Resetting the handle makes a second close() harmless, as when the destructor follows a move.
    handle_ = none;
}

std::optional<LoopbackConnection> LoopbackConnection::connect(int port) {
    LoopbackSocket socket = newStreamSocket();
    if (socket.handle() == LoopbackSocket::none) return std::nullopt;
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(asDescriptor(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::nullopt;
    }
    return LoopbackConnection(std::move(socket));
}

bool LoopbackConnection::sendAll(std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the test process.
        const ssize_t sent = ::send(asDescriptor(socket_), data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        // send may take only part of the data: if 300 of 1000 bytes go out, the loop continues
        // with the other 700.
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::size_t LoopbackConnection::receiveSome(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t received = ::recv(asDescriptor(socket_), buffer, size, 0);
        if (received < 0 && errno == EINTR) continue;
        return received > 0 ? static_cast<std::size_t>(received) : 0;
    }
}

// The descriptor stays open, so its number cannot be reused while another thread is still
// receiving on it.
void LoopbackConnection::shutdown() { ::shutdown(asDescriptor(socket_), SHUT_RDWR); }

std::optional<LoopbackListener> LoopbackListener::open() {
    LoopbackSocket socket = newStreamSocket();
    if (socket.handle() == LoopbackSocket::none) return std::nullopt;
    const int port = bindLoopback(socket, 0);
    // Port 0 is the failure value of bindLoopback(), since a bound socket has a nonzero port.
    if (port == 0 || ::listen(asDescriptor(socket), SOMAXCONN) != 0) return std::nullopt;
    return LoopbackListener(std::move(socket), port);
}

std::optional<LoopbackConnection> LoopbackListener::accept() {
    for (;;) {
        const int connection = ::accept4(asDescriptor(socket_), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0 && errno == EINTR) continue;
        if (connection < 0) return std::nullopt;
        return LoopbackConnection(LoopbackSocket(connection));
    }
}

int freeLoopbackPort() {
    // Bound but never listening, and closed on return, which releases the port to whoever binds it
    // next.
    const LoopbackSocket socket = newStreamSocket();
    return socket.handle() == LoopbackSocket::none ? 0 : bindLoopback(socket, 0);
}
