#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <initializer_list>

#include "platform/process_setup.h"

namespace platform {

void openMissingStandardStreams() {
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is taken, which is this stream's: the ones below it
        // are open already.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != stream) ::close(opened);
    }
}

void survivePipesClosedByTheReader() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
