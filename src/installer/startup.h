#pragma once
#include "installer/settings.h"

// Process set-up, start-up, the application gate and the wait for the stop signal.
// Returns only through the process's end: exit status 1 after a fatal start-up error,
// 0 at the stop signal.
int runInstaller(BuildSettings settings);
