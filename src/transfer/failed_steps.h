#pragma once
// The failures of one entry of the archive, written to the daily log as one entry: a
// failing entry costs the log one line however many of its steps fail, and a bounded one
// however long its name.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"

// One step that failed: the opening of its log text ("Error copying file"), the failure,
// and what the text names after it (the path or the entry's name), if anything.
struct FailedStep {
    std::string_view step;
    Failure failure;
    std::string_view names;
};

// What the log may take of one path or one failure text from the archive; past that it
// is cut in the middle.
inline constexpr std::size_t maxLoggedPathBytes = 1024;
inline constexpr std::size_t maxLoggedReasonBytes = 512;

// A path (or any text) from the archive as a log text names it: control characters
// escaped, and cut in the middle past maxLoggedPathBytes.
std::string loggedPath(std::string_view path);

// A failure of a step on `path` as a log text gives it: without its mention of `path`
// (a log text names the path itself), escaped, and cut in the middle past
// maxLoggedReasonBytes.
std::string loggedReason(const Failure& failure, const std::string& path);

// The log entry of `steps`, the failed steps of the entry at `path`, in order: each
// step's text ("Error copying file: " and the failure), separated by "; ", what they name
// given once, by the first step that names it; mentions of `path` in the failures left out, since they
// all would repeat it. Ends in "\r\n".
std::string failedStepsMessage(const std::vector<FailedStep>& steps, const std::string& path);
