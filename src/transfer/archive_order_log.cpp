#include "transfer/archive_order_log.h"

#include "log/logger.h"

ArchiveOrderLog::ArchiveOrderLog(std::size_t maxHeldEntries, std::size_t maxHeldBytes)
    : maxHeldEntries_(maxHeldEntries > 0 ? maxHeldEntries : 1), maxHeldBytes_(maxHeldBytes) {}

std::size_t ArchiveOrderLog::open() {
    std::unique_lock lock(mutex_);
    // With nothing held, the next entry is the oldest: there is always room for it.
    room_.wait(lock,
               [this] { return held_.empty() || (held_.size() < maxHeldEntries_ && heldBytes_ < maxHeldBytes_); });
    held_.emplace_back();
    return oldest_ + held_.size() - 1;
}

void ArchiveOrderLog::log(std::size_t entry, std::string message) {
    std::lock_guard lock(mutex_);
    if (entry == oldest_) {
        logEntry(message);
        return;
    }
    heldBytes_ += message.size();
    held_[entry - oldest_].messages.push_back(std::move(message));
}

void ArchiveOrderLog::finish(std::size_t entry) {
    {
        std::lock_guard lock(mutex_);
        held_[entry - oldest_].finished = true;
        while (!held_.empty() && held_.front().finished) {
            writeOldest();
            held_.pop_front();
            ++oldest_;
        }
        // The new oldest entry logs at once from now on: what it logged before goes first.
        if (!held_.empty()) writeOldest();
    }
    room_.notify_all();
}

void ArchiveOrderLog::writeOldest() {
    for (std::string& message : held_.front().messages) {
        logEntry(message);
        heldBytes_ -= message.size();
    }
    held_.front().messages.clear();
}
