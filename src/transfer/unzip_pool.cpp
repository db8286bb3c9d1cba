/*
 * Runs jobs on a fixed set of threads fed from a bounded queue; submitters, workers and a draining
 * caller all wait on one condition variable.
 */
#include "transfer/unzip_pool.h"

UnzipPool::UnzipPool(unsigned workers, std::size_t bufferSize) : capacity_(2 * std::size_t{workers}) {
    const unsigned count = workers > 1 ? workers : 1;
    // All buffers exist before the first thread starts, because each thread keeps a reference into
    // this vector.
    buffers_.assign(count, std::vector<char>(bufferSize));
    if (count == 1) return;
    for (std::vector<char>& buffer : buffers_) {
        workers_.emplace_back([this, &buffer] { work(buffer); });
    }
}

UnzipPool::~UnzipPool() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void UnzipPool::run(Job job) {
    if (workers_.empty()) {
        job(buffers_.front());
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < capacity_; });
    queue_.push_back(std::move(job));
    // Wakes all waiters: a single wake-up could reach a drain or another submitter and leave the
    // idle workers asleep.
    changed_.notify_all();
}

void UnzipPool::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void UnzipPool::work(std::span<char> buffer) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
        if (queue_.empty()) return;  // closing, and nothing left to do
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Counted under the same lock as the removal, so drain cannot see an empty queue and miss
        // this job.
        ++running_;
        changed_.notify_all();  // room in the queue
        lock.unlock();
        job(buffer);
        lock.lock();
        --running_;
        changed_.notify_all();  // a drain may be waiting
    }
}
