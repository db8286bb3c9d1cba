#pragma once
// A failure is a value: routines that can fail return std::optional<Failure> (empty on
// success) or Expected<T>; nothing is thrown across module boundaries.
#include <optional>
#include <string>
#include <utility>
#include <variant>

struct Failure {
    std::string message;

    explicit Failure(std::string text) : message(std::move(text)) {}
    const std::string& text() const { return message; }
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
