#pragma once
// An MD5 computed on a thread of its own, so that hashing a download overlaps with
// receiving it and writing it to disk: on two cores the checked download then costs
// little more time than the unchecked one. Bytes are copied into a few fixed chunks, so
// memory stays bounded however fast they come.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/digest.h"

class BackgroundMd5 {
public:
    explicit BackgroundMd5(platform::Md5 md5);
    // Stops the thread, whether or not finish() was called.
    ~BackgroundMd5();
    BackgroundMd5(const BackgroundMd5&) = delete;
    BackgroundMd5& operator=(const BackgroundMd5&) = delete;

    // Queues a copy of `bytes`; waits while every chunk is still queued.
    void add(std::span<const char> bytes);
    // Waits until everything added is hashed; nothing may be added afterwards.
    platform::Md5Digest finish();

private:
    struct Piece {
        std::size_t chunk;
        std::size_t size;
    };
    void hashQueued();
    void queueFilling();
    void stop();

    platform::Md5 md5_;  // touched only by the hashing thread until it has ended
    std::vector<std::vector<char>> chunks_;
    // The chunk that add() fills, owned by the adding thread until it is queued whole:
    // the hasher is woken once a chunk, however small the pieces that come in.
    std::optional<std::size_t> filling_;
    std::size_t filled_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> freeChunks_;  // guarded by mutex_
    std::deque<Piece> queued_;             // guarded by mutex_
    bool ending_ = false;                  // guarded by mutex_
    std::thread hasher_;
};
