#pragma once
// The installer's own folders in the map folder: the temporary folder, which holds the
// download and the archive being read, and the log folder, which holds the open daily
// log. What the archive brings never goes into them.
#include <string_view>

inline constexpr std::string_view tempFolderName = "TEMP";
inline constexpr std::string_view logFolderName = "LOGS";

// Whether `relative`, a cleaned path below the map folder, lies inside one of them; names
// are compared as the system compares them (on Windows without regard to case).
bool liesInOwnFolder(std::string_view relative);
