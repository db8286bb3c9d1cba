/*
 * Runs an httplib server on a thread of its own and leads its requests through dispatch(), which
 * records each one and calls the handler registered for its path. The serve functions wrap their
 * behaviour in such a handler and hand it to serve(). A handler only fills in the response, which
 * httplib sends after it returns; streamed bodies are providers that httplib calls later still.
 * Tests and server threads share the routes, the records and released_ under mutex_. For HTTPS,
 * one certificate made on first use serves the whole process.
 */
#include "support/http_test_server.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "support/loopback_port.h"
#include "support/temp_folder.h"

namespace {

// Compares without regard to case, as header names require. The casts matter because tolower() is
// undefined for negative values, and passing both ends makes names of different length unequal.
bool sameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                  std::tolower(static_cast<unsigned char>(y)); });
}

// The self-signed certificate and key of every HTTPS test server of this process, made
// once with the openssl tool and removed at exit.
struct SelfSignedCertificate {
    // Has to stay the first member: the two paths below are built from it, and members are
    // initialised in the order of their declaration.
    TempFolder folder;
    std::string certificate = folder / "server.pem";
    std::string key = folder / "server.key";

    SelfSignedCertificate() {
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
            " -keyout '" + key + "' -out '" + certificate + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
    }
};

const SelfSignedCertificate& selfSignedCertificate() {
    // Built on the first call, even if several threads make it at once. If the constructor throws,
    // the next call tries again.
    static const SelfSignedCertificate certificate;
    return certificate;
}

}  // namespace

// The first match wins. A missing header and one with an empty value both give "", and hasHeader()
// tells them apart.
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) return value;
    }
    return "";
}

bool RecordedRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return sameName(header.first, name); });
}

HttpTestServer::HttpTestServer(Scheme scheme) : scheme_(scheme) {
    if (scheme == Scheme::https) {
        const SelfSignedCertificate& certificate = selfSignedCertificate();
        // The certificate is self-signed, so a client that is to accept the server needs this same
        // file as its authority.
        caFile_ = certificate.certificate;
        server_ = std::make_unique<httplib::SSLServer>(certificate.certificate.c_str(), certificate.key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // An HTTPS server whose certificate or key did not load is caught here, before a port is
    // taken.
    if (!server_->is_valid()) throw std::runtime_error("the test server could not be set up");

    // Every method and path goes to dispatch(), with the request body read.
    const auto dispatcher = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    };
    // httplib passes HEAD requests to the GET handlers too.
    server_->Get(".*", dispatcher);
    server_->Post(".*", dispatcher);
    server_->Put(".*", dispatcher);
    server_->Patch(".*", dispatcher);
    server_->Delete(".*", dispatcher);
    server_->Options(".*", dispatcher);
    // Bound before the thread starts, so that port_ is known to url() and a failure is thrown from
    // the constructor.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the test server found no port");
    // listen_after_bind() blocks until stop(). The wait that follows makes sure the server runs
    // before the test uses it, or before the destructor stops it.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

// Held handlers must be let go before the join, since the listening thread returns only when
// httplib's workers are done.
HttpTestServer::~HttpTestServer() {
    release();
    server_->stop();
    thread_.join();
}

std::string HttpTestServer::url(const std::string& path) const {
    return std::string(scheme_ == Scheme::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpTestServer::dispatch(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest record{request.method, request.target, request.path, {}, request.body};
    for (const auto& [name, value] : request.headers) record.headers.emplace_back(name, value);
    // Copied under the lock and called without it. Handlers may wait in holdUntilReleased(), which
    // locks the same mutex, and a blocked handler must not keep other requests from being
    // recorded.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // The record goes in before the handler runs, so even a request that never gets its answer
        // shows up in requests().
        requests_.push_back(std::move(record));
        auto route = routes_.find(request.path);
        if (route != routes_.end()) handler = route->second;
    }
    if (handler) {
        handler(request, response);
    } else {
        response.status = 404;
        response.set_content("no such path", "text/plain");
    }
}

void HttpTestServer::serve(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

void HttpTestServer::serveFixed(const std::string& path, int status, std::string body, Headers headers) {
    serve(path, [status, body = std::move(body), headers = std::move(headers)](const httplib::Request&,
                                                                                httplib::Response& response) {
        response.status = status;
        for (const auto& [name, value] : headers) response.set_header(name, value);
        // set_content() sets the content type itself, so one given among the headers is passed on
        // to it instead of being replaced by the default. If there are several, the last counts.
        std::string type = "application/octet-stream";
        for (const auto& [name, value] : headers) {
            if (sameName(name, "Content-Type")) type = value;
        }
        // 204 and 304 carry no body, so `body` is ignored for them.
        if (status != 204 && status != 304) response.set_content(body, type.c_str());
    });
}

void HttpTestServer::serveChunked(const std::string& path, std::vector<std::string> chunks) {
    serve(path, [chunks = std::move(chunks)](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_chunked_content_provider("application/octet-stream",
                                              [chunks](std::size_t, httplib::DataSink& sink) {
                                                  for (const std::string& chunk : chunks) {
                                                      if (!sink.write(chunk.data(), chunk.size())) return false;
                                                  }
                                                  sink.done();
                                                  return true;
                                              });
    });
}

void HttpTestServer::serveRedirect(const std::string& path, int status, const std::string& location) {
    serve(path, [status, location](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_header("Location", location);
    });
}

// Each step points to the next and the last to `finalPath`: prefix "/r" and count 3 give /r1, /r2,
// /r3 and then `finalPath`.
std::string HttpTestServer::serveRedirectChain(const std::string& prefix, int count, const std::string& finalPath,
                                               int status) {
    for (int step = 1; step <= count; ++step) {
        serveRedirect(prefix + std::to_string(step), status,
                      step == count ? finalPath : prefix + std::to_string(step + 1));
    }
    return prefix + "1";
}

void HttpTestServer::serveCutOff(const std::string& path, std::string sent, std::size_t declaredLength) {
    serve(path, [sent = std::move(sent), declaredLength](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        // httplib asks again until the declared length is reached. With 3 bytes to send and 10
        // declared, the first call writes all 3, and the second comes with offset 3 and fails. An
        // empty `sent` fails at once, after the head.
        response.set_content_provider(declaredLength, "application/octet-stream",
                                      [sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          // A provider that fails makes the server drop the connection.
                                          if (offset >= sent.size()) return false;
                                          return sink.write(sent.data() + offset, sent.size() - offset);
                                      });
    });
}

void HttpTestServer::serveHanging(const std::string& path) {
    serve(path, [this](const httplib::Request&, httplib::Response& response) {
        holdUntilReleased();
        // Sent only after the release; until then the client gets nothing, not even a head.
        response.status = 503;
    });
}

void HttpTestServer::serveStalledBody(const std::string& path, std::string first) {
    serve(path, [this, first = std::move(first)](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_chunked_content_provider("application/octet-stream",
                                              [this, first](std::size_t offset, httplib::DataSink& sink) {
                                                  // The offset counts the bytes written so far, so 0
                                                  // marks the first call. The next call blocks inside
                                                  // the provider, and its false ends the connection
                                                  // without the closing chunk.
                                                  if (offset == 0) return sink.write(first.data(), first.size());
                                                  holdUntilReleased();
                                                  return false;
                                              });
    });
}

void HttpTestServer::holdUntilReleased() {
    std::unique_lock lock(mutex_);
    // The wait gives up the mutex while it sleeps, so other requests and release() can go on. Once
    // released_ is set, it returns without sleeping.
    releasedChanged_.wait(lock, [this] { return released_; });
}

// Wakes all waiting handlers at once. The flag stays set, so requests to holding routes after this
// are no longer held.
void HttpTestServer::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    releasedChanged_.notify_all();
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
    // Returns a copy made under the lock, which a test can read while further requests arrive.
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> HttpTestServer::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (RecordedRequest& request : requests()) {
        // `path` is compared without the query, so "/a" also finds a request for "/a?x=1".
        if (request.path == path) matching.push_back(std::move(request));
    }
    return matching;
}

int refusedPort() { return freeLoopbackPort(); }
