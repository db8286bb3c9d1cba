#pragma once
// Paths as Linux programs see them, for tests whose Linux-side helpers (scripts, the
// stand-in tools) must find files that a Windows program under Wine names.
#include <optional>
#include <string>

// The same path on POSIX; under Wine, the Unix path that a Windows path stands for.
// Nothing when there is none (outside Wine, or a path no drive maps).
std::optional<std::string> linuxPath(const std::string& path);

// linuxPath(), for fixtures that cannot go on without it (throws std::runtime_error).
std::string hostPath(const std::string& path);
