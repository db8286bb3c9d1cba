#pragma once
// Holds the install until neither client application runs, prompting the user for as
// long as one does.
#include <string>

#include "common/failure.h"

// No failure when `tasklist` shows that no process of image `exe` runs.
MaybeFailure checkOpen(const std::string& exe);

void runApplicationGate();
