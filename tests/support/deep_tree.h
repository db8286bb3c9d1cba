#pragma once
// Folder trees as deep as an archive can make them, and a process with few open files:
// what the removal must cope with.
#include <cstddef>
#include <functional>
#include <string>

// Makes `depth` nested folders named "d" below `folder`, going down one folder at a time
// so that no path is ever spelled out whole. Returns how deep it got: on Windows the
// paths' own limit (about 32,000 characters) may stop it earlier.
int makeDeepTree(const std::string& folder, int depth);

// Runs `body` on a thread with a stack of `stackBytes` and returns what it returned: a
// recursion as deep as the tree overflows it. Where the system has a limit of open files
// (not Windows), in a child process whose limit is `openFiles`, and an overflow there
// returns false.
bool runConfined(std::size_t stackBytes, int openFiles, const std::function<bool()>& body);
