#pragma once
// Closes the extraction's written files off the writers' path. On a workstation with a
// real-time scanner the close of a freshly written file is the slow step: the scanner's
// file-system filter inspects the file while the close waits, commonly for milliseconds.
// The writers hand each finished file to this pool and go on with the next entry; a few
// closing threads close the files side by side, and what has to wait for a file to be on
// disk (its log entry, the bins-ready count) runs once its close has returned.
//
// The queue is bounded, so that the number of open files stays bounded: a writer that
// finds it full waits for room.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "platform/fs/files.h"

class CloserPool {
public:
    // Runs on the closing thread once the close has returned, given its failure if any.
    using AfterClose = std::function<void(MaybeFailure closed)>;

    // `closers` threads (at least one), and up to `queueCapacity` files (at least one)
    // waiting for them.
    CloserPool(unsigned closers, std::size_t queueCapacity);
    // Closes every file handed over, then joins the closing threads.
    ~CloserPool();
    CloserPool(const CloserPool&) = delete;
    CloserPool& operator=(const CloserPool&) = delete;

    // Hands `file` over to be closed, waiting while the queue is full; `afterClose` runs
    // when it has been. A file that is not open fails its close like any other.
    void close(platform::File file, AfterClose afterClose);
    // Waits until every file handed over so far is closed and its follow-up has returned.
    void drain();

private:
    struct Handed {
        platform::File file;
        AfterClose afterClose;
    };

    void work();

    std::mutex mutex_;
    std::condition_variable handed_;      // a file waits in the queue, or the pool stops
    std::condition_variable progressed_;  // room in the queue, or every file closed
    std::deque<Handed> queue_;
    const std::size_t capacity_;
    std::size_t closing_ = 0;  // taken from the queue, follow-up not returned yet
    // Who sleeps on either condition. A hand-off wakes a closer only when one sleeps, and
    // a close wakes a writer or a drain only when one waits: closers that are busy take
    // the next file from the queue without a wake-up.
    unsigned idleClosers_ = 0;
    unsigned waiters_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> closers_;
};
