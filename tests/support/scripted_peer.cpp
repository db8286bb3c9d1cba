#include "support/scripted_peer.h"

#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "support/http_request_reader.h"
#include "support/loopback_socket.h"

namespace {

LoopbackListener openListener() {
    std::optional<LoopbackListener> listener = LoopbackListener::open();
    if (!listener) throw std::runtime_error("the scripted peer could not listen on loopback");
    return std::move(*listener);
}

}  // namespace

struct ScriptedPeer::State {
    State(std::string reply, Then then) : reply(std::move(reply)), then(then), listener(openListener()) {}

    const std::string reply;
    const Then then;
    LoopbackListener listener;
    std::thread thread;

    std::mutex mutex;
    bool ending = false;
    std::list<LoopbackConnection> held;  // a list: the serving thread reads from its element

    // One connection after the other: wait for the request, send the reply, then hold the
    // connection open or end it.
    void serve() {
        for (;;) {
            std::optional<LoopbackConnection> accepted = listener.accept();
            LoopbackConnection* connection = nullptr;
            {
                std::lock_guard lock(mutex);
                if (ending || !accepted) return;
                connection = &held.emplace_back(std::move(*accepted));
            }
            if (reply.empty()) continue;
            RequestReader reader(*connection);
            if (!reader.next() || !connection->sendAll(reply)) continue;
            if (then == Then::close) connection->shutdown();
        }
    }
};

ScriptedPeer::ScriptedPeer(std::string reply, Then then) : state_(std::make_unique<State>(std::move(reply), then)) {
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->ending = true;
        // Wakes the serving thread when it waits for a request.
        for (LoopbackConnection& connection : state_->held) connection.shutdown();
    }
    // A connection of our own wakes the serving thread when it waits for the next client.
    LoopbackConnection::connect(state_->listener.port());
    state_->thread.join();
}

int ScriptedPeer::port() const { return state_->listener.port(); }

std::string ScriptedPeer::url(const std::string& path, const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(state_->listener.port()) + path;
}
