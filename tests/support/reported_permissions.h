#pragma once
// The permission bits std::filesystem reports for what the program made with `mode`.
// POSIX keeps the mode itself. Windows keeps only a read-only attribute, taken from the
// owner's write bit, and reports 0666 or 0444 for a file; folders always keep their
// owner's access there, so a folder reports 0777.
unsigned reportedFilePermissions(unsigned mode);
unsigned reportedFolderPermissions(unsigned mode);
