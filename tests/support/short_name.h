#pragma once
// The short (8.3) second name that a file system gives a file with a long name, where it
// gives one (Windows; nowhere on POSIX).
#include <optional>
#include <string>

// The short name of the file at `path` (its last element only), when it has one other
// than its own name.
std::optional<std::string> shortNameOf(const std::string& path);
