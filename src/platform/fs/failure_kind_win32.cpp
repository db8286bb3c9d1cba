// What the system's code of a failure means, for the questions Failure answers.
#include "common/failure.h"
#include "platform/fs/file_handles_win32.h"

bool Failure::isNotFound() const { return platform::isNotFound(systemCode); }

bool Failure::isHeldByAnother() const { return systemCode == ERROR_SHARING_VIOLATION; }
