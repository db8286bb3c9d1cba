#pragma once
// Loopback TCP ports for tests that start servers or need a port that refuses.

// A loopback port that nothing listens on right now: a connection to it is refused
// until something binds it, which is unlikely within a test.
int freeLoopbackPort();
// Waits until something accepts connections on the loopback port (false after `seconds`).
bool waitForLoopbackPort(int port, int seconds);
