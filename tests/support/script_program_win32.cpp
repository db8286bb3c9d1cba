#include "support/script_program.h"

#include <filesystem>

#include "support/temp_folder.h"

void installScriptProgram(const std::string& folder, const std::string& name, const std::string& script) {
    // The relay runs the file named like itself without ".exe"; Wine gives files no
    // execute permission, so the relay starts a script through its "#!" line.
    writeTextFile(folder + "/" + name, script);
    std::filesystem::copy_file(INSTALLER_RELAY_PROGRAM, programFile(folder, name),
                               std::filesystem::copy_options::overwrite_existing);
}

std::optional<std::string> whyLinuxToolsCannotRun() {
    return "it runs Linux tools itself, which a Windows program under Wine cannot start and read back";
}

std::string programFile(const std::string& folder, const std::string& name) { return folder + "/" + name + ".exe"; }
