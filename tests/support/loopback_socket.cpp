#include "support/loopback_socket.h"

#include <utility>

// What is the same on every system: the ownership of a socket (only close() differs), and
// receiving whole buffers.

LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept : handle_(std::exchange(other.handle_, none)) {}

LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, none);
    }
    return *this;
}

LoopbackSocket::~LoopbackSocket() { close(); }

bool LoopbackConnection::receiveExact(char* buffer, std::size_t size) {
    while (size > 0) {
        const std::size_t received = receiveSome(buffer, size);
        if (received == 0) return false;
        buffer += received;
        size -= received;
    }
    return true;
}
