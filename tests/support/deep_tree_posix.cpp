/*
 * Builds a deep folder chain through directory descriptors, and runs a test body in a forked child
 * with a small thread stack and a low limit of open files. The child reports through its exit
 * status.
 */
#include "support/deep_tree.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

int makeDeepTree(const std::string& folder, int depth) {
    int current = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int made = 0;
    while (current >= 0 && made < depth) {
        if (::mkdirat(current, "d", 0755) != 0) break;
        // Opening relative to the current folder keeps each path at one name, and closing the
        // parent next keeps at most two descriptors open.
        const int next = ::openat(current, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        // If the open failed, this is negative and ends the loop; the folder itself exists and is
        // still counted.
        current = next;
        ++made;
    }
    if (current >= 0) ::close(current);
    return made;
}

namespace {

// A thread returns a pointer, so any non-null one, here the argument itself, stands for true.
void* runBody(void* body) { return (*static_cast<const std::function<bool()>*>(body))() ? body : nullptr; }

}  // namespace

bool runConfined(std::size_t stackBytes, int openFiles, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Soft and hard limit are equal, so the body cannot simply raise the soft one again.
        const rlimit few{static_cast<rlim_t>(openFiles), static_cast<rlim_t>(openFiles)};
        pthread_attr_t attributes;
        pthread_t thread;
        void* result = nullptr;
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0 || ::pthread_attr_init(&attributes) != 0 ||
            ::pthread_attr_setstacksize(&attributes, stackBytes) != 0 ||
            ::pthread_create(&thread, &attributes, runBody, const_cast<std::function<bool()>*>(&body)) != 0 ||
            ::pthread_join(thread, &result) != 0) {
            ::_exit(2);
        }
        ::_exit(result != nullptr ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    // A stack overflow ends the child by a signal, so WIFEXITED is false; exit codes 1 (body
    // returned false) and 2 (set-up failed) give false as well.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
