/*
 * Serves requests with one accepting thread and one thread per connection, where converse() reads
 * each request, records it and runs the handler found for its path. The other serve functions only
 * build handlers and register them through serve(), so routes can change while the server runs.
 * mutex_ guards the routes, the records and the flags, but is not held while a handler runs. The
 * state in which a handler leaves its HttpAnswer decides whether the connection goes on. Handlers
 * that hold an answer back wait on releasedChanged_ until release().
 */
#include "support/http_test_server.h"

#include <optional>
#include <stdexcept>

#include "support/http_request_reader.h"

namespace {

// Lets the constructor initialise listener_ directly, with a failure thrown before any thread
// exists.
LoopbackListener openListener() {
    std::optional<LoopbackListener> listener = LoopbackListener::open();
    if (!listener) throw std::runtime_error("the test server could not listen on loopback");
    return std::move(*listener);
}

}  // namespace

HttpTestServer::HttpTestServer() : listener_(openListener()) {
    // Started here, once every member it uses exists.
    acceptor_ = std::thread([this] { acceptConnections(); });
}

// The order matters. Held handlers are let go first, since their threads could not be joined
// otherwise. The acceptor is joined next, after which connections_ no longer grows and can be
// walked without the lock. The lock must not be held while joining, because the threads take it
// themselves.
HttpTestServer::~HttpTestServer() {
    release();
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    // A connection of our own wakes the acceptor, which then sees that the server ends.
    LoopbackConnection::connect(port());
    acceptor_.join();
    // Ending each connection wakes a thread that waits for the next request on it.
    for (Connection& connection : connections_) connection.socket.shutdown();
    for (Connection& connection : connections_) connection.thread.join();
}

void HttpTestServer::acceptConnections() {
    for (;;) {
        // Waits outside the lock, which the connection threads and the test need in the meantime.
        std::optional<LoopbackConnection> accepted = listener_.accept();
        std::lock_guard lock(mutex_);
        // A connection accepted after ending_ was set, such as the destructor's own, is dropped
        // without a thread.
        if (ending_ || !accepted) return;
        Connection& connection = connections_.emplace_back(std::move(*accepted));
        connection.thread = std::thread([this, &socket = connection.socket] { converse(socket); });
    }
}

void HttpTestServer::converse(LoopbackConnection& connection) {
    RequestReader reader(connection);
    while (std::optional<RecordedRequest> request = reader.next()) {
        // The handler is copied under the lock and called after it is freed: a handler may block
        // for long, and holdUntilReleased() locks the same mutex. The copy also survives a serve()
        // that replaces the route meanwhile.
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the answer starts, so a client that has its answer can count on
            // finding the request in requests().
            requests_.push_back(*request);
            const auto route = routes_.find(request->path);
            if (route != routes_.end()) handler = route->second;
        }
        HttpAnswer answer(connection, request->method == "HEAD");
        if (handler) {
            handler(*request, answer);
        } else {
            answer.send(404, "no such path");
        }
        // An unfinished answer leaves the client expecting more bytes, so a further answer on this
        // connection would be misread as part of it.
        if (!answer.complete() || sameName(request->header("Connection"), "close")) break;
    }
    // The socket object stays in connections_ until the server is destroyed, so the client learns
    // of the end only through this call.
    connection.shutdown();
}

std::string HttpTestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

void HttpTestServer::serve(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

void HttpTestServer::serveFixed(const std::string& path, int status, std::string body, Headers headers) {
    serve(path, [status, body = std::move(body), headers = std::move(headers)](
                    const RecordedRequest&, HttpAnswer& answer) { answer.send(status, body, headers); });
}

void HttpTestServer::serveChunked(const std::string& path, std::vector<std::string> chunks) {
    serve(path, [chunks = std::move(chunks)](const RecordedRequest&, HttpAnswer& answer) {
        answer.sendHead(200, {}, std::nullopt);
        for (const std::string& chunk : chunks) answer.sendBody(chunk);
        answer.endChunks();
    });
}

void HttpTestServer::serveRedirect(const std::string& path, int status, const std::string& location) {
    serve(path, [status, location](const RecordedRequest&, HttpAnswer& answer) {
        answer.send(status, "", {{"Location", location}});
    });
}

// With the prefix "/hop" and a count of 2, /hop1 leads to /hop2 and /hop2 to `finalPath`. A count
// of 0 registers nothing, yet "/hop1" is still returned.
std::string HttpTestServer::serveRedirectChain(const std::string& prefix, int count, const std::string& finalPath,
                                               int status) {
    for (int step = 1; step <= count; ++step) {
        serveRedirect(prefix + std::to_string(step), status,
                      step == count ? finalPath : prefix + std::to_string(step + 1));
    }
    return prefix + "1";
}

// With 3 bytes sent of 10 declared, 7 are still owed, so complete() is false and converse() ends
// the connection. The cut therefore needs `sent` to be shorter than `declaredLength`.
void HttpTestServer::serveCutOff(const std::string& path, std::string sent, std::size_t declaredLength) {
    serve(path, [sent = std::move(sent), declaredLength](const RecordedRequest&, HttpAnswer& answer) {
        answer.sendHead(200, {}, declaredLength);
        answer.sendBody(sent);
    });
}

void HttpTestServer::serveHanging(const std::string& path) {
    serve(path, [this](const RecordedRequest&, HttpAnswer&) { holdUntilReleased(); });
}

// endChunks() is never called, so after the release the connection ends without the last chunk and
// the client sees a broken body.
void HttpTestServer::serveStalledBody(const std::string& path, std::string first) {
    serve(path, [this, first = std::move(first)](const RecordedRequest&, HttpAnswer& answer) {
        answer.sendHead(200, {}, std::nullopt);
        answer.sendBody(first);
        holdUntilReleased();
    });
}

// A pause of 0 makes holdFor() a mere look at released_ between pieces. `piece` must not be empty:
// sendBody() would send nothing, and a client that left would go unnoticed.
void HttpTestServer::serveEndless(const std::string& path, int status, std::string piece) {
    serve(path, [this, status, piece = std::move(piece)](const RecordedRequest&, HttpAnswer& answer) {
        answer.sendHead(status, {}, std::nullopt);
        while (!answer.broken() && !holdFor(std::chrono::milliseconds(0))) answer.sendBody(piece);
    });
}

void HttpTestServer::serveTrickle(const std::string& path, Trickle kind, std::string piece,
                                  std::chrono::milliseconds every, int pieces) {
    serve(path, [=, this, piece = std::move(piece)](const RecordedRequest&, HttpAnswer& answer) {
        // The length covers all pieces: 5 pieces of 2 bytes declare 10, so the answer is complete
        // only after the last one.
        if (kind == Trickle::body) answer.sendHead(200, {}, piece.size() * static_cast<std::size_t>(pieces));
        if (kind == Trickle::headerLines) answer.sendRaw("HTTP/1.1 200 OK\r\n");
        for (int sent = 0; sent < pieces && !answer.broken(); ++sent) {
            // The pause comes before each piece, the first included. A release ends the trickle
            // here, with the answer unfinished.
            if (holdFor(every)) return;
            if (kind == Trickle::body) answer.sendBody(piece);
            // sendRaw() adds no line ending, so `piece` has to bring its own.
            if (kind == Trickle::headerLines) answer.sendRaw(piece);
            if (kind == Trickle::interimAnswers) answer.sendRaw("HTTP/1.1 100 Continue\r\n\r\n");
        }
        // Returning would close the connection; waiting leaves the client with one that is open
        // but silent.
        if (kind != Trickle::body) holdUntilReleased();
    });
}

void HttpTestServer::serveProxyLogin(const std::string& path, std::string authorization, std::string body) {
    serve(path, [authorization = std::move(authorization), body = std::move(body)](const RecordedRequest& request,
                                                                                   HttpAnswer& answer) {
        // The whole field value is compared, scheme word included. The 407 is a complete answer,
        // so a client can try again on the same connection.
        if (request.header("Proxy-Authorization") == authorization) {
            answer.send(200, body);
        } else {
            answer.send(407, "credentials, please", {{"Proxy-Authenticate", "Basic realm=\"loopback proxy\""}});
        }
    });
}

// The condition is checked before waiting and again at the end, so the result is the state of
// released_, not whether time ran out.
bool HttpTestServer::holdFor(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    return releasedChanged_.wait_for(lock, pause, [this] { return released_; });
}

void HttpTestServer::holdUntilReleased() {
    std::unique_lock lock(mutex_);
    releasedChanged_.wait(lock, [this] { return released_; });
}

void HttpTestServer::release() {
    {
        std::lock_guard lock(mutex_);
        // Never reset: routes that hold answers stop holding from here on. Setting it under the
        // lock keeps a waiter from missing the change between its check and its sleep.
        released_ = true;
    }
    releasedChanged_.notify_all();
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> HttpTestServer::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    // Works on the copy that requests() returns, so entries can be moved out and the lock is not
    // taken here a second time.
    for (RecordedRequest& request : requests()) {
        if (request.path == path) matching.push_back(std::move(request));
    }
    return matching;
}

int refusedPort() { return freeLoopbackPort(); }
