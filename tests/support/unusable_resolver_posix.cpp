// The child gets a mount namespace of its own (root only) in which /etc/resolv.conf is a
// file that names 127.0.0.1, where port 53 is either free or answered by a name server
// process of the test's own.
#include "support/unusable_resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "support/temp_folder.h"

namespace {

// A UDP socket on 127.0.0.1:53, or -1 (with `why`) when the port cannot be had.
int bindNameServerPort(std::string& why) {
    const int socketHandle = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socketHandle < 0 || bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        why = std::string("UDP port 53 on 127.0.0.1 cannot be had: ") + std::strerror(errno);
        if (socketHandle >= 0) close(socketHandle);
        return -1;
    }
    return socketHandle;
}

// Answers every query on `socketHandle` with its own question and the SERVFAIL code, for as
// long as the process lives.
[[noreturn]] void answerServerFailure(int socketHandle) {
    char packet[512];
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length =
            recvfrom(socketHandle, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 12) continue;
        // The answer carries the header and the question only (no EDNS record after it).
        std::size_t end = 12;
        while (end < static_cast<std::size_t>(length) && packet[end] != 0)
            end += 1 + static_cast<unsigned char>(packet[end]);
        end += 1 + 4;  // the root label, the type and the class
        if (end > static_cast<std::size_t>(length)) continue;
        packet[2] = static_cast<char>(0x80 | (packet[2] & 0x79));  // a response; opcode and RD kept
        packet[3] = static_cast<char>(0x80 | 2);                   // recursion available, SERVFAIL
        std::memset(packet + 6, 0, 6);                             // no answer, authority or extra records
        sendto(socketHandle, packet, end, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}

// In the child: hands `text` to the parent, 'O' for the body's output, 'U' for why the body
// could not run, and ends the child.
[[noreturn]] void report(int reportHandle, char kind, const std::string& text) {
    const std::string message = kind + text;
    (void)!write(reportHandle, message.data(), message.size());
    _exit(0);
}

// In the child: the private resolver configuration, then the body; never returns.
[[noreturn]] void runChild(int reportHandle, const std::string& configuration,
                           const std::function<std::string()>& body) {
    if (unshare(CLONE_NEWNS) != 0)
        report(reportHandle, 'U', std::string("no mount namespace of its own: ") + std::strerror(errno));
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(configuration.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        report(reportHandle, 'U', std::string("/etc/resolv.conf cannot be replaced: ") + std::strerror(errno));
    }
    report(reportHandle, 'O', body());
}

}  // namespace

ResolverRun runWithUnusableResolver(UnusableResolver kind, const std::function<std::string()>& body) {
    if (geteuid() != 0) return {std::nullopt, "replacing the resolver's configuration for one process needs root"};
    std::string why;
    const int nameServer = bindNameServerPort(why);
    if (nameServer < 0) return {std::nullopt, why};
    // The name server is a process of its own, so that the child below is forked from a
    // process with no threads of the test's making.
    pid_t answering = -1;
    if (kind == UnusableResolver::serverFailure && (answering = fork()) == 0) answerServerFailure(nameServer);
    close(nameServer);  // with no name server, a query to the port is refused

    TempFolder folder;
    const std::string configuration = folder / "resolv.conf";
    writeTextFile(configuration, "nameserver 127.0.0.1\noptions attempts:1\n");
    int pipeHandles[2];
    ResolverRun run;
    if (pipe(pipeHandles) != 0) {
        run.unavailable = "no pipe to the child";
    } else if (const pid_t child = fork(); child == 0) {
        close(pipeHandles[0]);
        runChild(pipeHandles[1], configuration, body);
    } else {
        close(pipeHandles[1]);
        std::string message;
        char buffer[4096];
        for (ssize_t got; (got = read(pipeHandles[0], buffer, sizeof buffer)) > 0;)
            message.append(buffer, static_cast<size_t>(got));
        close(pipeHandles[0]);
        int status = 0;
        if (child > 0) waitpid(child, &status, 0);
        if (message.starts_with("U")) {
            run.unavailable = message.substr(1);
        } else if (message.starts_with("O")) {
            run.output = message.substr(1);
        } else {
            // A body that crashed is the test's failure, not a reason to skip it.
            run.output = "(the child ended without an answer, wait status " + std::to_string(status) + ")";
        }
    }
    if (answering > 0) {
        kill(answering, SIGKILL);
        waitpid(answering, nullptr, 0);
    }
    return run;
}
