/*
 * Records each block under a mutex and wakes the tests waiting for a given number of them; the
 * lists handed out are copies, so a test can inspect them while the display's thread goes on
 * writing.
 */
#include "fake_terminal.h"

#include <gtest/gtest.h>

#include <chrono>

void FakeTerminal::write(std::string_view block) {
    {
        std::lock_guard lock(mutex_);
        blocks_.emplace_back(block);
    }
    written_.notify_all();
}

std::vector<std::string> FakeTerminal::awaitBlocks(std::size_t count) const {
    std::unique_lock lock(mutex_);
    const bool arrived = written_.wait_for(lock, std::chrono::seconds(10), [&] { return blocks_.size() >= count; });
    EXPECT_TRUE(arrived) << "expected " << count << " frames, got " << blocks_.size();
    return blocks_;
}

std::vector<std::string> FakeTerminal::blocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}

std::vector<std::string> linesOf(const std::string& block) {
    std::string_view rest = block;
    // The 3 is the length of the erase sequence, which ends the prefix to be skipped.
    if (rest.starts_with("\x1b[")) rest.remove_prefix(rest.find("\x1b[J") + 3);
    std::vector<std::string> lines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        lines.emplace_back(rest.substr(0, end));
        // A last line without a line feed uses up the rest and ends the loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return lines;
}
