/*
 * Writes shell-script tools into a temporary folder that is put first on PATH, so code under test
 * finds them before the real ones. Each run leaves a file of its arguments in the "runs"
 * subfolder, and runsOf() reads those files back into argument vectors.
 */
#include "support/fake_tools.h"

#include <filesystem>

#include "support/environment.h"
#include "support/script_program.h"

namespace fs = std::filesystem;

FakeToolFolder::FakeToolFolder() : savedPath_(environmentVariable("PATH")) {
    setEnvironmentVariable("PATH", folder_.path() + searchPathSeparator() + savedPath_.value_or(""));
    fs::create_directory(folder_ / "runs");
}

// This body runs before folder_ is destroyed, so PATH never names a removed folder.
FakeToolFolder::~FakeToolFolder() { setEnvironmentVariable("PATH", savedPath_); }

// The record's name ends in $$, the shell's process id, as in runs/bcp.1234, so runs with
// different ids get separate files.
void FakeToolFolder::install(const std::string& name, const std::string& behaviour, const std::string& output) {
    const std::string outputFile = folder_ / (name + ".output");
    writeTextFile(outputFile, output);
    // Each argument ends in a NUL byte, so that blanks and line feeds inside one show.
    installScriptProgram(folder_.path(), name,
                         "#!/bin/sh\n"
                         "record='" +
                             hostPath(folder_ / "runs") + "/" + name +
                             ".'$$\n"
                             "printf '%s\\0' \"$@\" > \"$record\"\n"
                             "OUTPUT='" +
                             hostPath(outputFile) + "'\n" + behaviour + "\n");
}

void FakeToolFolder::installBroken(const std::string& name) {
    const std::string file = programFile(folder_.path(), name);
    // The literal is split because the E would otherwise be read as part of the hex escape; 12 is
    // that byte plus the 11 characters of "ELF garbage".
    writeTextFile(file, std::string("\x7f"
                                    "ELF garbage",
                                    12));
    fs::permissions(file, fs::perms::owner_all);
}

std::vector<std::vector<std::string>> FakeToolFolder::runsOf(const std::string& name) const {
    std::vector<std::vector<std::string>> runs;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_ / "runs")) {
        // The dot belongs to the prefix, so asking for "bcp" does not match "bcp2.1234".
        if (entry.path().filename().string().rfind(name + ".", 0) != 0) continue;
        const std::string recorded = readTextFile(entry.path().string());
        std::vector<std::string> arguments;
        std::string::size_type start = 0;
        // Each NUL closes one argument: "a\0b c\0" gives "a" and "b c". A run without arguments
        // reads back as one empty argument, since printf still applies its format once.
        for (std::string::size_type end; (end = recorded.find('\0', start)) != std::string::npos; start = end + 1)
            arguments.push_back(recorded.substr(start, end - start));
        runs.push_back(std::move(arguments));
    }
    return runs;
}
