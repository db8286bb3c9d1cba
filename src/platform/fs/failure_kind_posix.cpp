// What the system's code of a failure means, for the questions Failure answers.
#include <cerrno>

#include "common/failure.h"

bool Failure::isNotFound() const { return systemCode == ENOENT; }

// flock's answer for a lock that another open file holds.
bool Failure::isHeldByAnother() const { return systemCode == EWOULDBLOCK; }
