#pragma once
#include <chrono>

#include "installer/run_end.h"
#include "installer/settings.h"

// Process set-up, start-up, the application gate and the wait for the stop signal (or,
// in a run that exits when done, for the install's outcome). Never returns: the process
// ends with exit status 1 after a fatal start-up error, with the try-again-later status
// when another installer holds the install lock, and otherwise with the status that
// `mode` gives (RunEnd). In a run that exits when done, the gate gives up after
// `appWaitLimit`.
[[noreturn]] void runInstaller(BuildSettings settings, RunEnd::Mode mode, std::chrono::minutes appWaitLimit);
