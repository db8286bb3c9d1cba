/*
 * Runs a bounded queue: close() puts files in, and the threads in work() take them out and close
 * them with the mutex released. Counters kept under that mutex tell whether a wake-up is needed.
 * On destruction each thread leaves only once it finds the queue empty.
 */
#include "transfer/closer_pool.h"

#include <algorithm>

CloserPool::CloserPool(unsigned closers, std::size_t queueCapacity)
    : capacity_(std::max<std::size_t>(queueCapacity, 1)) {
    const unsigned count = std::max(closers, 1u);
    closers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) closers_.emplace_back([this] { work(); });
}

CloserPool::~CloserPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    handed_.notify_all();
    for (std::thread& closer : closers_) closer.join();
}

void CloserPool::close(platform::File file, AfterClose afterClose) {
    std::unique_lock lock(mutex_);
    if (queue_.size() >= capacity_) {
        ++waiters_;
        progressed_.wait(lock, [this] { return queue_.size() < capacity_; });
        --waiters_;
    }
    queue_.push_back(Handed{std::move(file), std::move(afterClose)});
    // Read under the lock: a closer not counted here tests the queue again before it sleeps, so it
    // finds this file without a wake-up.
    const bool wake = idleClosers_ > 0;
    lock.unlock();
    if (wake) handed_.notify_one();
}

void CloserPool::drain() {
    std::unique_lock lock(mutex_);
    ++waiters_;
    progressed_.wait(lock, [this] { return queue_.empty() && closing_ == 0; });
    --waiters_;
}

void CloserPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            if (stopping_) return;  // every file handed over is closed
            ++idleClosers_;
            handed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            --idleClosers_;
            continue;
        }
        {
            Handed handed = std::move(queue_.front());
            queue_.pop_front();
            // Raised in the same locked stretch as the pop, or drain() could see an empty queue
            // while this file is still open.
            ++closing_;
            const bool roomWanted = waiters_ > 0;
            lock.unlock();
            // Writers and drain() share this condition: waking just one could pick a drain that
            // must sleep on and leave a writer waiting.
            if (roomWanted) progressed_.notify_all();
            handed.afterClose(handed.file.close());
        }  // what the follow-up holds goes before the drain can return
        lock.lock();
        --closing_;
        if (waiters_ > 0 && queue_.empty() && closing_ == 0) progressed_.notify_all();
    }
}
