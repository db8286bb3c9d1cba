#pragma once
// Loopback TCP ports for tests that start servers or need a port that refuses.
#include "support/loopback_socket.h"

// Waits until something accepts connections on the loopback port (false after `seconds`).
bool waitForLoopbackPort(int port, int seconds);
