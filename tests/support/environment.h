#pragma once
// The process environment, for fixtures that change it (the search path, proxy variables).
#include <optional>
#include <string>

// The value of `name`, or nothing when it is not set.
std::optional<std::string> environmentVariable(const std::string& name);
// Sets `name` to `value`, or removes it when there is no value.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

// The character between the folders of PATH: ':' on POSIX, ';' on Windows.
char searchPathSeparator();

// Sets a variable (or removes it) for as long as it lives, then puts back what was there.
class EnvironmentScope {
public:
    EnvironmentScope(std::string name, const std::optional<std::string>& value);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};
