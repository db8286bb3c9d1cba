#pragma once
// What the calling thread has asked of the system's power management, for the tests of
// platform::KeepSystemAwake.
#include <optional>

// Whether the calling thread holds the system awake (on Windows, a continuous
// "system required" execution state), read without changing it; nothing where the
// system has no such state.
std::optional<bool> threadKeepsSystemAwake();
