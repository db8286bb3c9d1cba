#pragma once
// A failure is a value: routines that can fail return std::optional<Failure> (empty on
// success) or Expected<T>; nothing is thrown across module boundaries.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

struct Failure {
    std::string message;
    // What the system said, for a failure of a system call: errno on POSIX, the Win32
    // error code on Windows; 0 for a failure of the program's own making (a refusal). Only
    // the platform layer reads the number: code above it asks the questions below.
    std::uint32_t systemCode = 0;

    explicit Failure(std::string text) : message(std::move(text)) {}
    Failure(std::string text, std::uint32_t code) : message(std::move(text)), systemCode(code) {}
    const std::string& text() const { return message; }
    // The same failure in other words: its code, and so its answers below, stay.
    Failure toldAs(std::string text) const { return Failure(std::move(text), systemCode); }

    // Nothing is at the path, or a folder on the way to it is missing. Answered by the
    // platform layer, which alone knows what the system's codes mean.
    bool isNotFound() const;
    // Another process holds the file in a way that shuts this use out: its lock (POSIX),
    // or an open that does not share it (Windows).
    bool isHeldByAnother() const;
};

using MaybeFailure = std::optional<Failure>;

// A value or the failure that kept it from being made (a small std::expected, which
// this compiler's library does not have yet).
template <typename T>
class Expected {
public:
    Expected(T value) : state_(std::move(value)) {}
    Expected(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<T>(state_); }
    const T& value() const { return std::get<T>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Failure& failure() const { return std::get<Failure>(state_); }

private:
    std::variant<T, Failure> state_;
};
