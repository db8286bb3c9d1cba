#pragma once
// The clean-up at the end of an install: everything directly under the map folder that is
// not a lasting entry (see keep_pattern.h) is removed with all that lies below it.
#include <string>

#include "common/failure.h"

// Pauses one second, lists `mapFolder` once and removes each entry that is not lasting.
// A removal that fails is logged ("Error Removing ...") and the next entry follows; only a
// folder that cannot be opened or listed makes the call fail, and then nothing is removed.
MaybeFailure DeleteFolders(const std::string& mapFolder);
