#pragma once
// Shell scripts that tests install as programs, for the code under test to start by name.
// On POSIX the script is the program. A Windows program cannot start a Linux script under
// Wine and read its output, so there the program is a copy of the tool relay
// (tools/relay) beside the script, and the relay runs the script on the Linux side.
#include <optional>
#include <string>

#include "support/host_path.h"

// Writes `script` (a whole shell script, "#!/bin/sh" line included) as the program
// `name` in `folder`. Paths inside the script must be in their hostPath() form.
void installScriptProgram(const std::string& folder, const std::string& name, const std::string& script);
// The file a program named `name` in `folder` is started from ("bcp", or "bcp.exe").
std::string programFile(const std::string& folder, const std::string& name);

// Why a test that runs Linux tools itself (std::system, a shell, /proc) cannot run here,
// or nothing where it can: under Wine, std::system starts the Windows command interpreter.
std::optional<std::string> whyLinuxToolsCannotRun();
