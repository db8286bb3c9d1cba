#pragma once
// An in-process plain-HTTP/1.1 server on a loopback port of its own, for tests of code that
// talks HTTP, on every system. Each path answers the way a test sets it up; every request
// that arrives is recorded. One thread serves each connection, which stays open for the
// next request until the client ends it or an answer is left unfinished.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/http_answer.h"
#include "support/loopback_socket.h"
#include "support/recorded_request.h"

class HttpTestServer {
public:
    using Headers = HttpHeaders;
    using Handler = std::function<void(const RecordedRequest&, HttpAnswer&)>;

    HttpTestServer();
    // Releases every held answer first, so that no handler outlives the server.
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return listener_.port(); }
    // "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path = "/") const;

    // Answers `path` (any method) with the status, body and extra headers.
    void serveFixed(const std::string& path, int status, std::string body, Headers headers = {});
    // Answers with status 200 and `chunks` in chunked transfer coding, no Content-Length.
    void serveChunked(const std::string& path, std::vector<std::string> chunks);
    // Answers with a redirect to `location` (absolute or relative).
    void serveRedirect(const std::string& path, int status, const std::string& location);
    // `count` redirects in a row: <prefix>1 -> <prefix>2 -> ... -> <prefix><count> -> `finalPath`;
    // returns the first path of the chain.
    std::string serveRedirectChain(const std::string& prefix, int count, const std::string& finalPath,
                                   int status = 302);
    // Declares `declaredLength` bytes, sends `sent` and then closes the connection.
    void serveCutOff(const std::string& path, std::string sent, std::size_t declaredLength);
    // Accepts the request and never answers, until the server is released or ends.
    void serveHanging(const std::string& path);
    // Answers 200 with `first` as the start of a chunked body and then holds the rest back
    // until the server is released or ends.
    void serveStalledBody(const std::string& path, std::string first);
    // Answers with the status and a chunked body that repeats `piece` until the client stops
    // reading and goes away, or the server ends: a body of any size.
    void serveEndless(const std::string& path, int status, std::string piece);
    // A peer that trickles: one `piece` every `every`, `pieces` times, unless the client goes
    // away or the server is released first. `body`: the body of a 200 answer that declares
    // all pieces; `headerLines`: header lines of a head that never ends; `interimAnswers`:
    // interim answers ("HTTP/1.1 100 Continue") before an answer that never comes.
    enum class Trickle { body, headerLines, interimAnswers };
    void serveTrickle(const std::string& path, Trickle kind, std::string piece, std::chrono::milliseconds every,
                      int pieces);
    // A proxy that wants credentials: a request whose Proxy-Authorization is not
    // `authorization` gets 407 with a Basic challenge, one with it gets 200 and `body`.
    void serveProxyLogin(const std::string& path, std::string authorization, std::string body);
    // Anything else. `path` is the request target without its query: an absolute URL for
    // a request sent to a proxy.
    void serve(const std::string& path, Handler handler);

    // Lets every held answer go (hanging handlers end without answering).
    void release();

    std::vector<RecordedRequest> requests() const;
    // The requests that went to `path`.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;

private:
    struct Connection {
        explicit Connection(LoopbackConnection accepted) : socket(std::move(accepted)) {}
        LoopbackConnection socket;
        std::thread thread;
    };

    void acceptConnections();
    // Answers the requests that come on `connection` until it ends.
    void converse(LoopbackConnection& connection);
    // Waits until release(); returns at once once released.
    void holdUntilReleased();
    // Waits `pause`, or less when release() comes first; true when released.
    bool holdFor(std::chrono::milliseconds pause);

    LoopbackListener listener_;
    std::thread acceptor_;

    mutable std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    bool ending_ = false;
    std::list<Connection> connections_;  // a list: each thread holds on to its element
    std::map<std::string, Handler> routes_;
    std::vector<RecordedRequest> requests_;
};

// A loopback port with nothing listening on it: a connection to it is refused.
int refusedPort();
