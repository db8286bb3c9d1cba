#include "support/loopback_socket.h"

#include <utility>

// The ownership of the socket is the same on every system; only close() differs.

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)) {}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
    if (this != &other) {
        close();
        socket_ = std::exchange(other.socket_, -1);
    }
    return *this;
}

LoopbackConnection::~LoopbackConnection() { close(); }
