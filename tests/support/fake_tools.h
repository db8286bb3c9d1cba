#pragma once
// Stand-ins for bcp, sqlcmd and tasklist, written by a test into a folder of its own that
// goes first on the search path. Each run records its arguments, one file per run, and
// then does what the test's shell snippet says (under Wine through the tool relay).
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

class FakeToolFolder {
public:
    // Puts the folder first on PATH for the fixture's lifetime.
    FakeToolFolder();
    ~FakeToolFolder();
    FakeToolFolder(const FakeToolFolder&) = delete;
    FakeToolFolder& operator=(const FakeToolFolder&) = delete;

    // A tool that records its arguments, then runs `behaviour` (shell; "$1" is the first
    // argument). The text in `output` is available to it as the file "$OUTPUT". Paths in
    // `behaviour` must be in their hostPath() form.
    void install(const std::string& name, const std::string& behaviour, const std::string& output = "");
    // A file of that name that is executable but no program the system can start.
    void installBroken(const std::string& name);

    // The argument vectors of every run of `name`, in no particular order.
    std::vector<std::vector<std::string>> runsOf(const std::string& name) const;

    const std::string& path() const { return folder_.path(); }

private:
    TempFolder folder_;
    std::optional<std::string> savedPath_;
};
