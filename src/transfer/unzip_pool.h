#pragma once
// The extraction's worker threads: file entries are handed to a few workers through a
// short queue, so that memory grows with the pool, never with the archive. Each worker
// has a copy buffer of its own. A pool of one worker runs every job on the caller's
// thread, in order: the serial extraction.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

class UnzipPool {
public:
    using Job = std::function<void(std::span<char> buffer)>;

    UnzipPool(unsigned workers, std::size_t bufferSize);
    // Finishes every job handed over, then joins the workers.
    ~UnzipPool();
    UnzipPool(const UnzipPool&) = delete;
    UnzipPool& operator=(const UnzipPool&) = delete;

    // Hands `job` to a worker, waiting while the queue is full.
    void run(Job job);
    // Waits until every job handed over so far has finished.
    void drain();

private:
    void work(std::span<char> buffer);

    std::vector<std::vector<char>> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::size_t capacity_;
    std::size_t running_ = 0;
    bool closing_ = false;
    std::vector<std::thread> workers_;
};
