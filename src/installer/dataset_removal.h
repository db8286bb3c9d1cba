#pragma once
// The old dataset goes all or nothing: the dataset folder is first renamed aside within
// the map folder, in one step, and only then removed. A dataset folder that cannot be
// moved (on Windows: a file in it is held open by another program) stays whole.
#include <string>

#include "common/error_tally.h"
#include "common/failure.h"
#include "installer/settings.h"

// Where the old dataset waits to be removed: in the map folder, under a name that the
// clean-up does not keep, so that whatever a failed removal leaves there goes with it.
std::string datasetAsidePath(const MapPaths& paths);

// Moves the dataset folder aside and removes it. The failure returned leaves the dataset
// folder whole where it was. Once moved, the old dataset is out of the way of the new
// one: a failure to remove it is logged and counted as one error in `errors` (the
// install goes on, but it did not do all it should), and the clean-up or the next run
// takes the rest.
MaybeFailure removeDatasetFolder(const MapPaths& paths, ErrorTally& errors);
