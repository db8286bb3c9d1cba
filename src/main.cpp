// Process set-up and the main task: start-up, the application gate, and the wait for the
// stop signal. Everything else runs in the install task.
#include "installer/settings.h"
#include "installer/startup.h"
#include "platform/process_setup.h"

int main() {
    platform::openMissingStandardStreams();
    runInstaller(compiledSettings());
}
