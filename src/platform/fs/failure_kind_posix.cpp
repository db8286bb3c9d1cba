// What the system's code of a failure means, for the questions Failure answers.
#include <cerrno>

#include "common/failure.h"

bool Failure::isNotFound() const { return systemCode == ENOENT; }
