// A stand-in for a real-time scanner, loaded with LD_PRELOAD: every close of a regular
// file that was open for writing takes SLOW_CLOSE_MS more milliseconds (none when unset
// or 0), as a scanner's inspection of a freshly written file makes the close wait on a
// workstation. Other closes (folders, files read, sockets) are left as they are. It acts
// on any dynamically linked program, so the extraction and bsdtar meet the same delay:
//
//   LD_PRELOAD=build-race/bench/slow_close/libslow_close.so SLOW_CLOSE_MS=5 bench_extract ...
//
// bench/race closes uses it; bench/README has the figures.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using CloseFunction = int (*)(int);

std::chrono::milliseconds closeDelay() {
    const char* text = std::getenv("SLOW_CLOSE_MS");
    return std::chrono::milliseconds(text != nullptr ? std::strtol(text, nullptr, 10) : 0);
}

// What a scanner inspects at the close: a regular file that may have been written.
bool writtenRegularFile(int descriptor) {
    const int saved = errno;
    const int flags = ::fcntl(descriptor, F_GETFL);
    struct stat status {};
    const bool written =
        flags != -1 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    errno = saved;
    return written;
}

}  // namespace

extern "C" int close(int descriptor) {
    static const auto next = reinterpret_cast<CloseFunction>(::dlsym(RTLD_NEXT, "close"));
    static const std::chrono::milliseconds delay = closeDelay();
    if (delay.count() > 0 && writtenRegularFile(descriptor)) std::this_thread::sleep_for(delay);
    return next(descriptor);
}
