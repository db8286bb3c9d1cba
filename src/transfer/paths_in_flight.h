#pragma once
// The target paths of the file entries that the extraction's workers are writing. Two
// entries whose paths are the same, or one of which is a folder on the way to the other,
// are written in archive order: what the second one finds depends on what the first left
// there (a file to replace, a file standing where a folder is needed). Paths are compared
// as the file system compares them (see platform::pathComparisonKey): on Windows without
// regard to case, in every script; on POSIX exactly.
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Whether writing one of two cleaned relative paths can change what writing the other
// finds: they are the same path, or one is a folder on the way to the other.
bool pathsAreTied(std::string_view first, std::string_view second);

class PathsInFlight {
public:
    // Waits until no path in flight is tied to `relative`, then adds it.
    void claim(std::string_view relative);
    // Removes `relative`, claimed before, and wakes the claims that wait for it.
    void release(std::string_view relative);

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::string> keys_;  // as few as the pool holds jobs: a scan is cheap
};
