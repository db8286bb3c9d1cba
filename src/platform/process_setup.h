#pragma once
// What the process needs before anything else runs.

namespace platform {

// Gives each standard stream that the starter left closed the null device. Otherwise the
// first file the program opens would take that stream's place: "Press enter" would read
// it, and console writes would land in it.
void openMissingStandardStreams();

// A reader that closes its end of standard output or error must not end the process
// behind its back (POSIX sends SIGPIPE): the write fails instead, and the writer decides.
// Programs the installer starts get the default behaviour back.
void survivePipesClosedByTheReader();

}  // namespace platform
