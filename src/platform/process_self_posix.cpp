/*
 * Takes the id from getpid and the status from the system's sysexits constants.
 */
#include <sysexits.h>
#include <unistd.h>

#include "platform/process_self.h"

namespace platform {

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

int tryAgainLaterExitStatus() { return EX_TEMPFAIL; }

}  // namespace platform
