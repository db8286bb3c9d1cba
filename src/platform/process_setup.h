#pragma once
// What the process needs before anything else runs.

namespace platform {

// Gives each standard stream that the starter left closed the null device. Otherwise the
// first file the program opens would take that stream's place: "Press enter" would read
// it, and console writes would land in it.
void openMissingStandardStreams();

}  // namespace platform
