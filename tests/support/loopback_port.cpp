/*
 * Tries to connect every 100 ms until the deadline; a successful probe closes at once, and zero
 * seconds tries nothing.
 */
#include "support/loopback_port.h"

#include <chrono>
#include <thread>

bool waitForLoopbackPort(int port, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (LoopbackConnection::connect(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
