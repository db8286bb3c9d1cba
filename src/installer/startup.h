#pragma once
#include "installer/settings.h"

// Process set-up, start-up, the application gate and the wait for the stop signal.
// Never returns: the process ends with exit status 1 after a fatal start-up error and
// with 0 at the stop signal.
[[noreturn]] void runInstaller(BuildSettings settings);
