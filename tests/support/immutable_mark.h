#pragma once
// Marks an existing file or folder immutable (chattr +i), which not even root may change
// or remove, and lifts the mark again at the end so that the test's folder can go. Not
// every file system can mark: tests check marked() and skip otherwise.
#include <string>

class ImmutableMark {
public:
    explicit ImmutableMark(std::string path);
    ~ImmutableMark();
    ImmutableMark(const ImmutableMark&) = delete;
    ImmutableMark& operator=(const ImmutableMark&) = delete;

    bool marked() const { return marked_; }

private:
    std::string path_;
    bool marked_ = false;
};
