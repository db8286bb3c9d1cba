/*
 * Swaps descriptor 1 for a file and later restores it from a duplicate, which catches stdio output
 * and direct writes alike.
 */
#include "support/stdout_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

StdoutCapture::StdoutCapture() : path_(folder_ / "stdout.txt") {
    // Text buffered before the capture belongs to the old output, not to the file.
    std::fflush(stdout);
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) throw std::runtime_error("cannot create " + path_);
    savedStdout_ = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
}

StdoutCapture::~StdoutCapture() {
    // Flushed while descriptor 1 is still the file, or captured text would reach the restored
    // output.
    std::fflush(stdout);
    ::dup2(savedStdout_, STDOUT_FILENO);
    ::close(savedStdout_);
}
