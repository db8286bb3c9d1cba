#pragma once
// Reads the little-endian fields of ZIP records out of a byte span. Every read is
// checked against the span's end: a record that is too short makes the cursor fail
// instead of reading past its buffer.
#include <cstddef>
#include <cstdint>
#include <span>

class LittleEndianCursor {
public:
    explicit LittleEndianCursor(std::span<const char> bytes) : bytes_(bytes) {}

    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }
    void skip(std::size_t count) {
        if (count > remaining()) {
            failed_ = true;
            position_ = bytes_.size();
        } else {
            position_ += count;
        }
    }
    std::span<const char> bytes(std::size_t count) {
        if (count > remaining()) {
            failed_ = true;
            position_ = bytes_.size();
            return {};
        }
        std::span<const char> taken = bytes_.subspan(position_, count);
        position_ += count;
        return taken;
    }

    std::size_t remaining() const { return bytes_.size() - position_; }
    // True once any read ran past the end; the values read since are 0.
    bool failed() const { return failed_; }

private:
    std::uint64_t take(std::size_t width) {
        if (width > remaining()) {
            failed_ = true;
            position_ = bytes_.size();
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= std::uint64_t{static_cast<unsigned char>(bytes_[position_ + i])} << (8 * i);
        }
        position_ += width;
        return value;
    }

    std::span<const char> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};
