// Process set-up and the main task: start-up, the application gate, and the wait for the
// stop signal. Everything else runs in the install task.
#include "installer/settings.h"
#include "installer/startup.h"

int main() { runInstaller(compiledSettings()); }
