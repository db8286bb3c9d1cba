#pragma once
// An in-process HTTPS server on a loopback port of its own, with a self-signed certificate
// made when the first one starts; caFile() names it so that a client can be told to trust
// it, or not. It is built on cpp-httplib and OpenSSL, which the Windows build does not
// have, and a client under Wine could not be told to trust it anyway: tests that need it
// live in files of their own, which the Windows build leaves out.
#include <memory>
#include <string>
#include <vector>

#include "support/recorded_request.h"

class HttpsTestServer {
public:
    HttpsTestServer();
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // "https://127.0.0.1:<port>" + path.
    std::string url(const std::string& path = "/") const;
    // The PEM file of the self-signed certificate.
    const std::string& caFile() const;

    // Answers `path` (any method) with the status and body.
    void serveFixed(const std::string& path, int status, std::string body);
    // Answers `path` with a redirect to `location`.
    void serveRedirect(const std::string& path, int status, std::string location);

    std::vector<RecordedRequest> requests() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
