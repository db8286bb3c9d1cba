#pragma once
// A loopback TCP peer that misbehaves on purpose, for tests of what the HTTP client does
// with a broken or silent server: it accepts each connection, waits for the request (unless
// it is told to answer nothing), sends fixed bytes, and then holds the connection open
// without a word, or closes it.
#include <memory>
#include <string>

class ScriptedPeer {
public:
    enum class Then { holdOpen, close };

    // `reply` empty: accept and never answer (nor read, which also suits a peer that
    // should never speak TLS).
    explicit ScriptedPeer(std::string reply, Then then = Then::holdOpen);
    // Closes every connection it holds.
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const;
    // "<scheme>://127.0.0.1:<port>" + path.
    std::string url(const std::string& path = "/", const std::string& scheme = "http") const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
