/*
 * Keeps one process-wide client behind a mutex, built with default options on first use unless
 * configured earlier.
 */
#include <mutex>

#include "http/client.h"

namespace http {
namespace {

std::mutex defaultClientMutex;
std::unique_ptr<Client> configuredClient;

}  // namespace

void configureDefaultClient(ClientOptions options) {
    std::lock_guard lock(defaultClientMutex);
    // Destroys the previous client, ending references that defaultClient() handed out.
    configuredClient = std::make_unique<Client>(std::move(options));
}

Client& defaultClient() {
    std::lock_guard lock(defaultClientMutex);
    if (!configuredClient) configuredClient = std::make_unique<Client>(ClientOptions{});
    return *configuredClient;
}

}  // namespace http
