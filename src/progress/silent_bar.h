#pragma once
// A bar that shows nothing: for running a stage that no one watches (a benchmark, a
// fuzz target).
#include <cstdint>

#include "progress/progress_bar.h"

class SilentBar final : public ProgressBar {
public:
    void setTotal(std::int64_t, bool) override {}
    void increment(std::int64_t) override {}
    void abort(bool) override {}
};
