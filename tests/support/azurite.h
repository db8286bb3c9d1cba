#pragma once
// The blob emulator on a loopback port of its own, with an account whose key is made
// afresh for each server, and a way to publish a file as a public blob.
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/loopback_port.h"
#include "support/temp_folder.h"

class BlobEmulator {
public:
    BlobEmulator();
    // Scheme, host, port and account: what a build takes as its blob endpoint.
    const std::string& endpoint() const { return endpoint_; }
    int port() const { return port_; }
    // Publishes `path` as the public blob `container`/`name`.
    void publish(const std::string& path, const std::string& container, const std::string& name) const;

private:
    TempFolder folder_;
    int port_ = 0;
    std::string account_ = "mapaccount";
    std::string key_;
    std::string endpoint_;
    std::unique_ptr<ChildProcess> server_;
};
