#pragma once
// The extraction's log in archive order. Workers finish file entries in any order; the
// messages of an entry are held here until every entry before it has finished, so that
// one archive gives the same daily log on any number of workers. The oldest unfinished
// entry's messages are written at once.
//
// What is held is bounded: opening an entry waits while too many entries, or too many
// bytes of held messages, wait behind the oldest unfinished one. Only the thread that
// hands out the entries opens them; the entries it waits for are in the hands of workers
// that never wait here, so the wait always ends.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class ArchiveOrderLog {
public:
    ArchiveOrderLog(std::size_t maxHeldEntries, std::size_t maxHeldBytes);
    ArchiveOrderLog(const ArchiveOrderLog&) = delete;
    ArchiveOrderLog& operator=(const ArchiveOrderLog&) = delete;

    // Waits until there is room, then opens the next entry in archive order and returns
    // its number.
    std::size_t open();
    // Logs `message` for entry `entry`, opened before and not finished yet, in its turn.
    void log(std::size_t entry, std::string message);
    // Entry `entry` has nothing more to log. Every entry opened is finished once.
    void finish(std::size_t entry);

private:
    struct HeldEntry {
        std::vector<std::string> messages;
        bool finished = false;
    };

    // Writes the messages of the oldest entry and drops them.
    void writeOldest();

    const std::size_t maxHeldEntries_;
    const std::size_t maxHeldBytes_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<HeldEntry> held_;  // from the oldest unfinished entry on
    std::size_t oldest_ = 0;      // the number of held_.front()
    std::size_t heldBytes_ = 0;
};
