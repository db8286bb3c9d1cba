#include <windows.h>

#include "platform/keep_awake.h"

namespace platform {

// A failure changes nothing for the install, and there is no one to tell: ignored.
KeepSystemAwake::KeepSystemAwake() { ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED); }

// ES_CONTINUOUS alone clears the requirement set above.
KeepSystemAwake::~KeepSystemAwake() { ::SetThreadExecutionState(ES_CONTINUOUS); }

}  // namespace platform
