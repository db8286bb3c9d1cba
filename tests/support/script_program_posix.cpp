/*
 * Writes the script itself as the program, which the kernel then starts through its "#!" line.
 */
#include "support/script_program.h"

#include <filesystem>

#include "support/temp_folder.h"

void installScriptProgram(const std::string& folder, const std::string& name, const std::string& script) {
    const std::string file = programFile(folder, name);
    writeTextFile(file, script);
    // This replaces the whole mode, so the file ends at 0750 whatever the umask was; without the
    // execute bits it could not be started by name.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

std::optional<std::string> whyLinuxToolsCannotRun() { return std::nullopt; }

std::string programFile(const std::string& folder, const std::string& name) { return folder + "/" + name; }
