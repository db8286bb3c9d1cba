#include "database/fake_tools.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

FakeToolFolder::FakeToolFolder() {
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    ::setenv("PATH", (folder_.path() + ":" + savedPath_).c_str(), 1);
    fs::create_directory(folder_ / "runs");
}

FakeToolFolder::~FakeToolFolder() { ::setenv("PATH", savedPath_.c_str(), 1); }

void FakeToolFolder::install(const std::string& name, const std::string& behaviour, const std::string& output) {
    const std::string outputFile = folder_ / (name + ".output");
    writeTextFile(outputFile, output);
    // The shell's process id ends each record's name, as in runs/bcp.1234, so overlapping runs of
    // one tool keep separate records.
    const std::string script = folder_ / name;
    // Each argument ends in a NUL byte, so that blanks and line feeds inside one show.
    writeTextFile(script, "#!/bin/sh\n"
                          "record='" + folder_.path() + "/runs/" + name + ".'$$\n"
                          "printf '%s\\0' \"$@\" > \"$record\"\n"
                          "OUTPUT='" + outputFile + "'\n" +
                          behaviour + "\n");
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void FakeToolFolder::installBroken(const std::string& name) {
    const std::string file = folder_ / name;
    // The ELF mark with no valid header behind it: an executable file that the system refuses to
    // start.
    writeTextFile(file, std::string("\x7f" "ELF garbage", 12));
    fs::permissions(file, fs::perms::owner_all);
}

std::vector<std::vector<std::string>> FakeToolFolder::runsOf(const std::string& name) const {
    std::vector<std::vector<std::string>> runs;
    // Directory order is unspecified, so the order of the runs says nothing about which came
    // first.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_ / "runs")) {
        // The dot keeps a tool whose name merely begins with this one out of the result.
        if (entry.path().filename().string().rfind(name + ".", 0) != 0) continue;
        const std::string recorded = readTextFile(entry.path().string());
        std::vector<std::string> arguments;
        std::string::size_type start = 0;
        for (std::string::size_type end; (end = recorded.find('\0', start)) != std::string::npos; start = end + 1)
            arguments.push_back(recorded.substr(start, end - start));
        runs.push_back(std::move(arguments));
    }
    return runs;
}
