#pragma once
#include "installer/run_end.h"
#include "installer/settings.h"

// Process set-up, start-up, the application gate and the wait for the stop signal (or,
// in a run that exits when done, for the install's outcome). Never returns: the process
// ends with exit status 1 after a fatal start-up error, and otherwise with the status
// that `mode` gives (RunEnd).
[[noreturn]] void runInstaller(BuildSettings settings, RunEnd::Mode mode);
