#include "installer/startup.h"

int runInstaller(BuildSettings settings) {
    completeEnvironmentPrefix(settings);
    return 0;
}
