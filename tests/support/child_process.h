#pragma once
// A child process started by a test, ended (with everything it started) when the test ends.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts `argv[0]` (a path or a name on PATH) with extra environment variables, its
    // standard output and error appended to `logPath`.
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                 const std::string& logPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Ends the process: SIGTERM to its process group, SIGKILL after five seconds (POSIX),
    // or its job object terminated (Windows). Returns its wait status or exit code.
    int terminate();

private:
    // The process id (POSIX), or the job object and process handles (Windows).
    std::intptr_t process_ = -1;
    std::intptr_t job_ = -1;
};
