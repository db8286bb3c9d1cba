/*
 * Opens a file read-only, ignoring the sharing flag, then sleeps until the process is ended.
 */
#include <fcntl.h>
#include <unistd.h>

#include "file_holder/hold.h"

bool holdOpen(const char* path, bool) { return ::open(path, O_RDONLY) >= 0; }

void waitForever() {
    // pause() returns after a handled signal, hence the loop.
    for (;;) ::pause();
}
