#pragma once
// How this system compares the names of the entries of one folder.
#include <string_view>

namespace platform {

// Whether `first` and `second` name the same entry of a folder: byte for byte on POSIX;
// on Windows without regard to case, the way its file systems compare names (the
// system's own case table, not only ASCII).
bool sameEntryName(std::string_view first, std::string_view second);

}  // namespace platform
