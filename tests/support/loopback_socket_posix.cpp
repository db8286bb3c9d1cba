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

}  // namespace

std::optional<LoopbackConnection> LoopbackConnection::connect(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return std::nullopt;
    LoopbackConnection connection(sock);
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    return connection;
}

void LoopbackConnection::close() {
    if (socket_ >= 0) ::close(static_cast<int>(socket_));
    socket_ = -1;
}

bool LoopbackConnection::sendAll(std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(static_cast<int>(socket_), data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool LoopbackConnection::receiveExact(char* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t received = ::recv(static_cast<int>(socket_), buffer, size, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) return false;
        buffer += received;
        size -= static_cast<std::size_t>(received);
    }
    return true;
}

int freeLoopbackPort() {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return 0;
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    const bool bound = ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(sock);
    return bound ? ntohs(address.sin_port) : 0;
}
