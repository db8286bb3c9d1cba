#pragma once
// A handle on one bar of the progress display. Any task may call the operations; each
// returns once the bar has taken it, and at once when the bar has ended.
#include <cstdint>
#include <memory>

#include "common/byte_reader.h"

class ProgressBar {
public:
    virtual ~ProgressBar() = default;

    // A positive total becomes the total; 0 or less sets it to the current count. With
    // `complete` on, a bar that is not complete yet is filled to its total and completes.
    virtual void setTotal(std::int64_t total, bool complete) = 0;
    // Adds n; a positive total reached or passed completes the bar.
    virtual void increment(std::int64_t n) = 0;
    // Ends the bar at once. With `drop` on it is no longer drawn. With `drop` off it stays
    // drawn as it stands, never as completed, except that a bar that is complete already
    // is left to finish (to show its completed form): so "end it unless it completed".
    // A bar parked behind an aborted bar is never shown.
    virtual void abort(bool drop) = 0;

    // A reader that increments this bar by the size of each read and completes the bar,
    // its total set to the count reached, at the end of the stream. Closing it closes
    // `reader`. Wrapping no reader gives no reader.
    std::unique_ptr<ByteReader> wrapReader(std::unique_ptr<ByteReader> reader);
};
