#pragma once
// A small file system of its own at a folder (a tmpfs on Linux), for the tests of what
// will fit on a volume: its size and its number of files and folders are the test's.
// Mounting takes root; where the test cannot mount one, it checks mounted() and skips
// with whyNot().
#include <cstdint>
#include <string>

class SmallVolume {
public:
    // Mounts the volume at the existing empty folder `path`.
    SmallVolume(std::string path, std::uint64_t bytes, std::uint64_t entries);
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool mounted() const { return whyNot_.empty(); }
    const std::string& whyNot() const { return whyNot_; }

private:
    std::string path_;
    std::string whyNot_;
};
