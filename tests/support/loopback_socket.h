#pragma once
// TCP on the loopback interface for test fixtures and the tool relay: a connection that
// sends and receives whole buffers, a listener that accepts such connections, and the
// port helpers built on them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

// Owns one socket, held as the system's handle type would hold it (a descriptor or a
// SOCKET), and closes it.
class LoopbackSocket {
public:
    static constexpr std::intptr_t none = -1;

    explicit LoopbackSocket(std::intptr_t handle = none) : handle_(handle) {}
    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    ~LoopbackSocket();

    std::intptr_t handle() const { return handle_; }

private:
    void close();
    std::intptr_t handle_;
};

class LoopbackConnection {
public:
    // Connects to 127.0.0.1:`port`; nothing when the connection is refused or fails.
    static std::optional<LoopbackConnection> connect(int port);

    // Sends all of `data`; false when the connection broke.
    bool sendAll(std::string_view data);
    // Receives exactly `size` bytes; false when the connection ended first.
    bool receiveExact(char* buffer, std::size_t size);
    // Waits for data and receives what has arrived, at most `size` bytes; 0 when the
    // connection ended or broke.
    std::size_t receiveSome(char* buffer, std::size_t size);
    // Ends the connection in both directions while keeping the socket: the peer sees its
    // end, and a receive that waits in another thread returns. Safe to call from any thread.
    void shutdown();

private:
    friend class LoopbackListener;
    explicit LoopbackConnection(LoopbackSocket socket) : socket_(std::move(socket)) {}
    LoopbackSocket socket_;
};

// A socket listening on 127.0.0.1, on a port of the system's choosing.
class LoopbackListener {
public:
    // Nothing when no port could be had.
    static std::optional<LoopbackListener> open();

    int port() const { return port_; }
    // Waits for the next connection; nothing when accepting failed.
    std::optional<LoopbackConnection> accept();

private:
    LoopbackListener(LoopbackSocket socket, int port) : socket_(std::move(socket)), port_(port) {}
    LoopbackSocket socket_;
    int port_;
};

// A loopback port that nothing listens on right now: a connection to it is refused
// until something binds it, which is unlikely within a test. 0 when none could be had.
int freeLoopbackPort();
