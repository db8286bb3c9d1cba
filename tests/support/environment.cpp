/*
 * Changes one environment variable for a scope and restores its former state on destruction.
 */
#include "support/environment.h"

#include <utility>

// saved_ reads name_, since the parameter has been moved from by then.
EnvironmentScope::EnvironmentScope(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), saved_(environmentVariable(name_)) {
    setEnvironmentVariable(name_, value);
}

EnvironmentScope::~EnvironmentScope() { setEnvironmentVariable(name_, saved_); }
