#include "support/execution_state.h"

#include <windows.h>

std::optional<bool> threadKeepsSystemAwake() {
    // Without ES_CONTINUOUS the call changes no lasting state, and it returns the state
    // that was in force.
    const EXECUTION_STATE state = SetThreadExecutionState(0);
    return (state & ES_CONTINUOUS) != 0 && (state & ES_SYSTEM_REQUIRED) != 0;
}
