/*
 * Starts a program by fork and exec in a process group of its own, with its output appended to a
 * log file, and ends the whole group on terminate() or destruction. Two loopback helpers go with
 * it: one finds a port for a server to use, the other waits until that server accepts connections.
 */
#include "support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& environment, const std::string& logPath) {
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // The child leads a new process group whose id is its pid, which is what lets terminate()
    // signal its descendants too through kill(-pid_).
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // This runs after the fork, so the parent's environment stays as it was; the 1 replaces a
        // value that already exists.
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        // execvp finds the end of the arguments by this null pointer. It returns only on failure,
        // and the child then exits with 127; the constructor does not report that, it shows only
        // in the status from terminate().
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

int ChildProcess::terminate() {
    // A second call, such as the destructor's after an explicit terminate(), ends here.
    if (pid_ <= 0) return -1;
    ::kill(-pid_, SIGTERM);
    int status = 0;
    // 100 tries with 50 ms between them give the child about five seconds to act on SIGTERM before
    // SIGKILL.
    for (int tries = 0; tries < 100; ++tries) {
        // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has been
        // reaped.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A reaped pid may be given to another process, so it must not be signalled again.
            pid_ = -1;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

ChildProcess::~ChildProcess() { terminate(); }

int freeLoopbackPort() {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port at bind; getsockname then reads back which one.
    // The port is not reserved after the close, so the caller should use it soon.
    address.sin_port = 0;
    ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(sock);
    return ntohs(address.sin_port);
}

bool waitForLoopbackPort(int port, int seconds) {
    // The steady clock keeps the limit right even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each try takes a new socket, since one whose connect failed cannot portably be used
        // again.
        const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool connected = ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(sock);
        if (connected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
