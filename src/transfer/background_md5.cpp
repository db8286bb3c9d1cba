/*
 * Hashes bytes on a second thread while the caller carries on. Chunks circulate by index: add
 * fills a free one, queueFilling passes it on, and hashQueued hashes it in queue order and frees
 * it again. The mutex guards both lists and the ending flag, but not the chunk being filled, so
 * add and finish must not overlap. Nothing may be added after finish.
 */
#include "transfer/background_md5.h"

#include <algorithm>

namespace {

// Four chunks of the download's copy size: the hasher may fall a megabyte behind.
constexpr std::size_t chunkCount = 4;
constexpr std::size_t chunkBytes = 256 * 1024;

}  // namespace

BackgroundMd5::BackgroundMd5(platform::Md5 md5) : md5_(std::move(md5)), chunks_(chunkCount) {
    for (std::size_t i = 0; i < chunkCount; ++i) {
        chunks_[i].resize(chunkBytes);
        freeChunks_.push_back(i);
    }
    // Started last, because the thread uses the chunks and lists set up above.
    hasher_ = std::thread([this] { hashQueued(); });
}

BackgroundMd5::~BackgroundMd5() { stop(); }

void BackgroundMd5::add(std::span<const char> bytes) {
    while (!bytes.empty()) {
        if (!filling_) {
            std::unique_lock lock(mutex_);
            // With all four chunks queued or being hashed, the caller waits here, which bounds the
            // memory used.
            changed_.wait(lock, [this] { return !freeChunks_.empty(); });
            filling_ = freeChunks_.back();
            freeChunks_.pop_back();
            filled_ = 0;
        }
        const std::size_t size = std::min(bytes.size(), chunkBytes - filled_);
        std::copy_n(bytes.data(), size, chunks_[*filling_].data() + filled_);
        filled_ += size;
        bytes = bytes.subspan(size);
        if (filled_ == chunkBytes) queueFilling();
    }
}

platform::Md5Digest BackgroundMd5::finish() {
    if (filling_) queueFilling();
    // Joining first means the queue is drained and the hasher no longer touches md5_.
    stop();
    return md5_.finish();
}

void BackgroundMd5::queueFilling() {
    {
        const std::lock_guard lock(mutex_);
        queued_.push_back(Piece{*filling_, filled_});
    }
    filling_.reset();
    changed_.notify_all();
}

void BackgroundMd5::hashQueued() {
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queued_.empty() || ending_; });
        if (queued_.empty()) return;  // ending, and everything is hashed
        const Piece piece = queued_.front();
        queued_.pop_front();
        // Hashing runs unlocked so that add can go on; this chunk is in neither list, so nobody
        // overwrites it meanwhile.
        lock.unlock();
        md5_.update(std::span<const char>(chunks_[piece.chunk].data(), piece.size));
        lock.lock();
        freeChunks_.push_back(piece.chunk);
        changed_.notify_all();
    }
}

void BackgroundMd5::stop() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    // The test lets the destructor call this again after finish.
    if (hasher_.joinable()) hasher_.join();
}
