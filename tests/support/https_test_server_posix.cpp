/*
 * Runs a cpp-httplib TLS server on a thread of its own and answers from a table of fixed replies.
 * The handlers, which run on the server's threads, and the test's thread share the routes and the
 * recorded requests through one mutex in State. The constructor binds the port, starts the thread
 * and waits until the server runs; the destructor stops it and joins. Routes may be added or
 * replaced while the server is running.
 */
#include "support/https_test_server.h"

#include <httplib.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/temp_folder.h"

namespace {

// The self-signed certificate and key of every HTTPS test server of this process, made
// once with the openssl tool and removed at exit.
struct SelfSignedCertificate {
    // Declared first, because the initializers of both paths below use it.
    TempFolder folder;
    std::string certificate = folder / "server.pem";
    std::string key = folder / "server.key";

    SelfSignedCertificate() {
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
            " -keyout '" +
            key + "' -out '" + certificate + "' >/dev/null 2>&1";
        // The tool's own output is discarded, so a missing openssl and a refused option both end
        // in this same exception.
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
    }
};

const SelfSignedCertificate& selfSignedCertificate() {
    // Created on the first call, even when threads race for it. If the constructor throws, the
    // next call tries again.
    static const SelfSignedCertificate certificate;
    return certificate;
}

struct FixedAnswer {
    int status;
    std::string body;
    std::string location;  // a redirect's, or none
};

}  // namespace

struct HttpsTestServer::State {
    // The certificate must exist before the server loads it, and the first use of
    // selfSignedCertificate() here makes it.
    httplib::SSLServer server{selfSignedCertificate().certificate.c_str(), selfSignedCertificate().key.c_str()};
    int port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    std::map<std::string, FixedAnswer> routes;
    std::vector<RecordedRequest> requests;

    void dispatch(const httplib::Request& request, httplib::Response& response) {
        RecordedRequest record{request.method, request.target, request.path, {}, request.body};
        for (const auto& [name, value] : request.headers) record.headers.emplace_back(name, value);
        // Held until the answer is filled in, because route points into the map that serveFixed()
        // and serveRedirect() may change.
        std::lock_guard lock(mutex);
        // Recorded before the lookup, so requests for unknown paths, answered with 404, appear in
        // requests() too.
        requests.push_back(std::move(record));
        const auto route = routes.find(request.path);
        response.status = route == routes.end() ? 404 : route->second.status;
        response.set_content(route == routes.end() ? "no such path" : route->second.body, "application/octet-stream");
        if (route != routes.end() && !route->second.location.empty())
            response.set_header("Location", route->second.location);
    }
};

HttpsTestServer::HttpsTestServer() : state_(std::make_unique<State>()) {
    httplib::SSLServer& server = state_->server;
    if (!server.is_valid()) throw std::runtime_error("the HTTPS test server could not be set up");
    // Every method and path goes to dispatch(), with the request body read.
    const auto dispatcher = [state = state_.get()](const httplib::Request& request, httplib::Response& response) {
        state->dispatch(request, response);
    };
    server.Get(".*", dispatcher);
    server.Post(".*", dispatcher);
    // Binding comes before the thread starts, so a failure is thrown here and url() has its port.
    state_->port = server.bind_to_any_port("127.0.0.1");
    if (state_->port <= 0) throw std::runtime_error("the HTTPS test server found no port");
    // The wait that follows matters: stop() does nothing to a server that is not yet running, and
    // the join in the destructor would then hang.
    state_->thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
}

HttpsTestServer::~HttpsTestServer() {
    state_->server.stop();
    state_->thread.join();
}

std::string HttpsTestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(state_->port) + path;
}

const std::string& HttpsTestServer::caFile() const { return selfSignedCertificate().certificate; }

void HttpsTestServer::serveFixed(const std::string& path, int status, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->routes[path] = FixedAnswer{status, std::move(body), ""};
}

void HttpsTestServer::serveRedirect(const std::string& path, int status, std::string location) {
    std::lock_guard lock(state_->mutex);
    state_->routes[path] = FixedAnswer{status, "", std::move(location)};
}

std::vector<RecordedRequest> HttpsTestServer::requests() const {
    std::lock_guard lock(state_->mutex);
    // Returns a copy made under the lock, so the caller can read it while more requests arrive.
    return state_->requests;
}
