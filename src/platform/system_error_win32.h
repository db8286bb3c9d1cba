#pragma once
// The system's own text for a Windows error code.
#include <string>

namespace platform {

// The message of `code` (a GetLastError value) without its closing line break, or
// "error N" where the system has no text for it.
std::string systemErrorText(unsigned long code);
// The text of the calling thread's last error.
std::string lastErrorText();

}  // namespace platform
