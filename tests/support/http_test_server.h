#pragma once
// An in-process plain-HTTP/1.1 server on a loopback port of its own, for tests of code that
// talks HTTP, on every system. Each path answers the way a test sets it up; every request
// that arrives is recorded. One thread serves each connection, which stays open for the
// next request until the client ends it or an answer is left unfinished.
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
