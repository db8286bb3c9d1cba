/*
 * Takes both values straight from the system's call and error constant.
 */
#include <windows.h>

#include "platform/process_self.h"

namespace platform {

unsigned long processId() { return ::GetCurrentProcessId(); }

int tryAgainLaterExitStatus() { return ERROR_INSTALL_ALREADY_RUNNING; }

}  // namespace platform
