// Increments one bar from eleven threads at once, as the load tasks do, while the display
// redraws, and prints how many increments a second the bar takes.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/stop_context.h"
#include "progress/display.h"

namespace {

constexpr int threads = 11;
constexpr int incrementsEach = 1'000'000;

// Frames go nowhere, so that only the bar's own cost is measured.
class DiscardingTerminal final : public Terminal {
public:
    bool isConsole() const override { return false; }
    std::optional<int> columns() const override { return std::nullopt; }
    void write(std::string_view) override {}
};

}  // namespace

int main() {
    StopContext ctx;
    DiscardingTerminal terminal;
    ProgressDisplay display(ctx, 64, std::chrono::milliseconds(480), terminal, steadyDisplayClock());
    const auto bar = display.addBar(std::int64_t{threads} * incrementsEach, BarOptions{},
                                    {nameField("bench", Alignment::none)}, {percentageField(Alignment::none)});

    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int worker = 0; worker < threads; ++worker) {
        workers.emplace_back([&] {
            for (int i = 0; i < incrementsEach; ++i) bar->increment(1);
        });
    }
    for (auto& worker : workers) worker.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    display.wait();

    const double total = static_cast<double>(threads) * incrementsEach;
    std::printf("%d threads, %.0f increments in %.3f s: %.0f increments per second\n", threads, total, took.count(),
                total / took.count());
    return 0;
}
