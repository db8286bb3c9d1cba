#pragma once
// A child process started by a test, ended with SIGTERM (then SIGKILL) when the test ends.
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

    int pid() const { return pid_; }
    // Ends the process and returns its wait status.
    int terminate();

private:
    int pid_ = -1;
};
