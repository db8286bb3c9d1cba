#pragma once
// An in-process HTTP or HTTPS server on a loopback port of its own, for tests of code that
// talks HTTP. Each path answers the way a test sets it up; every request that arrives is
// recorded. HTTPS uses a self-signed certificate made when the first HTTPS server starts;
// caFile() names it so that a client can be told to trust it, or not.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: a path, or an absolute URL when sent to a proxy
    std::string path;    // the target without its query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case-insensitive), or "" when there is none.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

class HttpTestServer {
public:
    enum class Scheme { http, https };
    using Headers = std::vector<std::pair<std::string, std::string>>;
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit HttpTestServer(Scheme scheme = Scheme::http);
    // Releases every held answer first, so that no handler outlives the server.
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path (https for an HTTPS server).
    std::string url(const std::string& path = "/") const;
    // The PEM file of the self-signed certificate (HTTPS servers; "" otherwise).
    const std::string& caFile() const { return caFile_; }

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
    // Anything else.
    void serve(const std::string& path, Handler handler);

    // Lets every held answer go (hanging handlers end without answering).
    void release();

    std::vector<RecordedRequest> requests() const;
    // The requests that went to `path`.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);
    // Waits until release(); returns at once once released.
    void holdUntilReleased();

    Scheme scheme_;
    std::string caFile_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    std::map<std::string, Handler> routes_;
    std::vector<RecordedRequest> requests_;
};

// A loopback port with nothing listening on it: a connection to it is refused.
int refusedPort();
