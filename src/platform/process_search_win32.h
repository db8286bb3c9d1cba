#pragma once
// Finds the program a child process runs, by hand, so that Windows' own search (which
// looks in the installer's folder and the working directory first) never takes part.
#include <string>

#include "common/failure.h"

namespace platform {

// The absolute path of `program`: a name with a folder part is taken as it stands; a
// bare name is looked for in the absolute folders of PATH, in order, as it stands when
// its extension is one of PATHEXT, else with each extension of PATHEXT added. Only
// programs (.exe, .com) are taken: a batch file would run through cmd.exe, which reads
// its arguments by rules of its own.
Expected<std::wstring> findProgram(const std::string& program);

}  // namespace platform
