#pragma once
// A terminal that keeps every block written to it.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "console/terminal.h"

class FakeTerminal final : public Terminal {
public:
    explicit FakeTerminal(bool console = false, std::optional<int> columns = std::nullopt)
        : console_(console), columns_(columns) {}

    bool isConsole() const override { return console_; }
    std::optional<int> columns() const override { return columns_; }
    void write(std::string_view block) override;

    // The blocks written so far, once there are at least `count` (the test fails when
    // they do not come within a few seconds).
    std::vector<std::string> awaitBlocks(std::size_t count) const;
    std::vector<std::string> blocks() const;

private:
    const bool console_;
    const std::optional<int> columns_;
    mutable std::mutex mutex_;
    mutable std::condition_variable written_;
    std::vector<std::string> blocks_;
};

// The lines of a block, without the cursor-up and erase sequence before them and without
// their line feeds.
std::vector<std::string> linesOf(const std::string& block);
