#pragma once
// TCP on the loopback interface for test fixtures and the tool relay: a connection that
// sends and receives whole buffers, and the port helpers built on it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

class LoopbackConnection {
public:
    // Connects to 127.0.0.1:`port`; nothing when the connection is refused or fails.
    static std::optional<LoopbackConnection> connect(int port);

    LoopbackConnection(LoopbackConnection&& other) noexcept;
    LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;
    ~LoopbackConnection();

    // Sends all of `data`; false when the connection broke.
    bool sendAll(std::string_view data);
    // Receives exactly `size` bytes; false when the connection ended first.
    bool receiveExact(char* buffer, std::size_t size);

private:
    // The socket as the system's handle type would hold it (a descriptor or a SOCKET).
    explicit LoopbackConnection(std::intptr_t socket) : socket_(socket) {}
    void close();
    std::intptr_t socket_ = -1;
};

// A loopback port that nothing listens on right now: a connection to it is refused
// until something binds it, which is unlikely within a test. 0 when none could be had.
int freeLoopbackPort();
