// Child processes through posix_spawn. The child gets the null device on standard input
// and standard error, the write end of a pipe of its own on standard output, no other
// descriptor of ours (several runs go on at once on different threads, and each pipe must
// reach only its own child, or a sibling holding a write end would keep our read from
// ever seeing the end of the output), and the default signal behaviour: the installer
// ignores SIGPIPE and catches the stop signals, and a tool must not inherit either. Each
// child leads a process group of its own, so that ending the group at the stop signal
// ends whatever the tool started too.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/process.h"

extern char** environ;

namespace platform {

namespace {

std::string errorText(int number) { return std::generic_category().message(number); }

// Owns one descriptor.
class UniqueDescriptor {
public:
    explicit UniqueDescriptor(int descriptor) : descriptor_(descriptor) {}
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    ~UniqueDescriptor() { close(); }

    int get() const { return descriptor_; }
    void close() {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_ = -1;
};

// What the child is given: its three standard descriptors, and nothing else of ours.
class SpawnFileActions {
public:
    SpawnFileActions() { ready_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnFileActions() {
        if (ready_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    // 0 when every action could be recorded, else the error number. The pipe goes first:
    // in a process started without standard input its write end may itself be
    // descriptor 0, which the null device would otherwise replace.
    int arrange(int outputWriter) {
        if (!ready_) return ENOMEM;
        if (int error = ::posix_spawn_file_actions_adddup2(&actions_, outputWriter, STDOUT_FILENO)) return error;
        if (int error = ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0))
            return error;
        if (int error = ::posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0))
            return error;
        return ::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ready_ = false;
};

// The child starts with no signal blocked, every signal at its default action, and a
// process group of its own.
class SpawnAttributes {
public:
    SpawnAttributes() { ready_ = ::posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ready_) ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    int arrange() {
        if (!ready_) return ENOMEM;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        if (int error = ::posix_spawnattr_setsigmask(&attributes_, &none)) return error;
        if (int error = ::posix_spawnattr_setsigdefault(&attributes_, &all)) return error;
        if (int error = ::posix_spawnattr_setpgroup(&attributes_, 0)) return error;
        return ::posix_spawnattr_setflags(&attributes_,
                                          POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool ready_ = false;
};

// The process groups of the children that run, and whether the stop has ended them.
// A group stays listed until its leader is reaped: until then its number cannot be
// given to another process.
struct ChildGroups {
    std::mutex mutex;
    std::set<pid_t> running;
    bool ended = false;
};

ChildGroups& childGroups() {
    static ChildGroups groups;
    return groups;
}

Failure startFailure(const std::string& program, const std::string& reason) {
    return Failure("exec: \"" + program + "\": " + reason);
}

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0111) != 0;
}

// The first executable file named `program` in an absolute folder of PATH. Empty and
// relative entries would mean the working directory, where anyone may have dropped a
// file of that name, so they are skipped.
Expected<std::string> findInSearchPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;  // a path is used as it stands
    const char* searchPath = std::getenv("PATH");
    std::string_view entries = searchPath && !program.empty() ? searchPath : "";
    for (;;) {
        const std::size_t colon = entries.find(':');
        const std::string_view folder = entries.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate(folder);
            if (candidate.back() != '/') candidate.push_back('/');
            candidate += program;
            if (isExecutableFile(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        entries.remove_prefix(colon + 1);
    }
    return startFailure(program, "executable file not found in $PATH");
}

// Reads until every writer has closed the pipe, however much the child writes.
void readUntilEnd(int reader, std::string& output) {
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const ssize_t got = ::read(reader, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        output.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

std::string signalName(int number) {
    const char* description = ::sigdescr_np(number);
    std::string name = description ? description : "signal " + std::to_string(number);
    if (!name.empty() && name.front() >= 'A' && name.front() <= 'Z') name.front() = char(name.front() - 'A' + 'a');
    return name;
}

MaybeFailure waitForExit(pid_t child) {
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        ChildGroups& groups = childGroups();
        std::lock_guard lock(groups.mutex);
        groups.running.erase(child);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return Failure("wait: " + errorText(errno));
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return std::nullopt;
        return Failure("exit status " + std::to_string(WEXITSTATUS(status)));
    }
    if (WIFSIGNALED(status)) return Failure("signal: " + signalName(WTERMSIG(status)));
    return Failure("exit status unknown");
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    ProgramRun run;
    Expected<std::string> path = findInSearchPath(program);
    if (!path) {
        run.failure = path.failure();
        return run;
    }

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        run.failure = startFailure(program, "pipe: " + errorText(errno));
        return run;
    }
    UniqueDescriptor reader(ends[0]);
    UniqueDescriptor writer(ends[1]);

    SpawnFileActions actions;
    SpawnAttributes attributes;
    if (int error = actions.arrange(writer.get()); error != 0) {
        run.failure = startFailure(program, errorText(error));
        return run;
    }
    if (int error = attributes.arrange(); error != 0) {
        run.failure = startFailure(program, errorText(error));
        return run;
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = -1;
    {
        // Started and listed in one step, so that the stop never misses a child.
        ChildGroups& groups = childGroups();
        std::lock_guard lock(groups.mutex);
        if (groups.ended) {
            run.failure = startFailure(*path, "the installer is stopping");
            return run;
        }
        if (int error = ::posix_spawn(&child, path->c_str(), actions.get(), attributes.get(), argv.data(), environ);
            error != 0) {
            run.failure = startFailure(*path, errorText(error));
            return run;
        }
        groups.running.insert(child);
    }
    run.started = true;
    // Our copy of the write end must go, or the read below would never see the end.
    writer.close();
    readUntilEnd(reader.get(), run.output);
    run.failure = waitForExit(child);
    return run;
}

void endChildPrograms() {
    ChildGroups& groups = childGroups();
    std::lock_guard lock(groups.mutex);
    groups.ended = true;
    for (const pid_t group : groups.running) ::killpg(group, SIGKILL);
}

}  // namespace platform
