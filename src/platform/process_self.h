#pragma once
// This process as the system and whoever started it see it.

namespace platform {

// The process id, as the system's task list shows it.
unsigned long processId();

// The exit status that tells a deployment tool to run the program again later rather
// than to mark the install failed: on Windows the one of an install that finds another
// install running (1618), which the common deployment tools retry; elsewhere sysexits'
// temporary failure (75).
int tryAgainLaterExitStatus();

}  // namespace platform
