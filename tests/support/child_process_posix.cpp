/*
 * The POSIX side of ChildProcess: the constructor forks and execs the program in its own process
 * group, and terminate(), which the destructor also calls, signals that group and reaps the child.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                           const std::string& logPath) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // Everything in this branch runs in the child, so the environment and the redirected
    // descriptors 0, 1 and 2 change there only. A failed exec becomes exit status 127 and not an
    // exception in the parent.
    if (pid == 0) {
        ::setpgid(0, 0);
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    process_ = pid;
}

int ChildProcess::terminate() {
    if (process_ <= 0) return -1;
    // The member is cleared before the waiting starts, so a later call returns -1 and never
    // signals a pid that may have been reused.
    const pid_t pid = static_cast<pid_t>(std::exchange(process_, -1));
    ::kill(-pid, SIGTERM);
    int status = 0;
    // 100 polls 50 ms apart make the five seconds before SIGKILL.
    for (int tries = 0; tries < 100; ++tries) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return status;
}

ChildProcess::~ChildProcess() { terminate(); }
