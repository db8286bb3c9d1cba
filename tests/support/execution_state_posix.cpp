/*
 * Gives no value rather than false, so callers can tell "not applicable" from "not held".
 */
#include "support/execution_state.h"

std::optional<bool> threadKeepsSystemAwake() { return std::nullopt; }
