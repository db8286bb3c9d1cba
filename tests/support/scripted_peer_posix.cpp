/*
 * Serves one client at a time on a background thread, which a byte in a pipe brings to an end. The
 * constructor listens before it starts the thread, so clients can connect as soon as it returns.
 * The thread waits for a client or for request bytes in waitReadable(), which watches the pipe as
 * well. The destructor writes the byte, joins the thread and only then closes the descriptors, so
 * `held` needs no lock.
 */
#include "support/scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

struct ScriptedPeer::State {
    std::string reply;
    Then then;
    int listener = -1;
    int port = 0;
    int wake[2] = {-1, -1};  // written to at destruction, to end the serving thread
    std::vector<int> held;
    std::thread thread;

    // Waits until `fd` can be read or the peer is ending; false when it is ending.
    bool waitReadable(int fd) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        // With no timeout, a negative result means a failure, such as an interruption by a signal
        // (EINTR), so poll is called again.
        while (::poll(watched, 2, -1) < 0) {
        }
        // The byte is never read out of the pipe, so once it is there each later call returns
        // false too, even when `fd` is also readable.
        return (watched[1].revents & POLLIN) == 0;
    }

    // Reads until the end of the request head, or until the client gives up.
    bool readRequestHead(int connection) {
        std::string received;
        char buffer[4096];
        // The blank line can arrive split over two reads, so the search covers everything received
        // so far, not just the latest piece.
        while (received.find("\r\n\r\n") == std::string::npos) {
            if (!waitReadable(connection)) return false;
            const ssize_t got = ::read(connection, buffer, sizeof buffer);
            // Zero means that the client closed its side, a negative value that the read failed.
            if (got <= 0) return false;
            received.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    void serve() {
        while (waitReadable(listener)) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) continue;
            // Recorded before any wait, so that the destructor closes it even when serving stops
            // halfway.
            held.push_back(connection);
            if (reply.empty() || !readRequestHead(connection)) continue;
            std::size_t sent = 0;
            while (sent < reply.size()) {
                // send may take only part of the rest, hence the loop. MSG_NOSIGNAL turns a client
                // that has gone into an error result; otherwise SIGPIPE could end the whole test
                // process.
                const ssize_t wrote = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0) break;
                sent += static_cast<std::size_t>(wrote);
            }
            if (then == Then::close) {
                ::close(connection);
                // The last element is this connection, as nothing else adds to `held`. Left in,
                // its number would be closed again by the destructor, when it might belong to
                // another file.
                held.pop_back();
            }
        }
    }
};

ScriptedPeer::ScriptedPeer(std::string reply, Then then) : state_(std::make_unique<State>()) {
    state_->reply = std::move(reply);
    state_->then = then;
    state_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is still zero, so bind picks a free one, and getsockname writes the
    // choice back into `address`.
    if (state_->listener < 0 || ::bind(state_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state_->listener, 16) != 0 ||
        ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(state_->wake) != 0) {
        throw std::runtime_error("the scripted peer could not listen on loopback");
    }
    state_->port = ntohs(address.sin_port);
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    const char stop = 0;
    (void)!::write(state_->wake[1], &stop, 1);
    // The thread uses the descriptors and `held` until it ends, so the join comes before any
    // close.
    state_->thread.join();
    for (int connection : state_->held) ::close(connection);
    ::close(state_->listener);
    ::close(state_->wake[0]);
    ::close(state_->wake[1]);
}

int ScriptedPeer::port() const { return state_->port; }

std::string ScriptedPeer::url(const std::string& path, const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(state_->port) + path;
}
