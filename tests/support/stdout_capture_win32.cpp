#include "support/stdout_capture.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

namespace {

// The console code writes to the system's standard output handle, the C library to its
// descriptor 1: both must point at the same file.
void pointStandardOutputAtDescriptorOne() {
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
}

}  // namespace

StdoutCapture::StdoutCapture() : path_(folder_ / "stdout.txt") {
    std::fflush(stdout);
    const int file =
        _open(path_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (file < 0) throw std::runtime_error("cannot create " + path_);
    savedStdout_ = _dup(1);
    _dup2(file, 1);
    _close(file);
    pointStandardOutputAtDescriptorOne();
}

StdoutCapture::~StdoutCapture() {
    std::fflush(stdout);
    _dup2(savedStdout_, 1);
    _close(savedStdout_);
    pointStandardOutputAtDescriptorOne();
}
