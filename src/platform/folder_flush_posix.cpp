/*
 * Flushes a whole file system through one descriptor of a folder on it: syncfs writes out whatever
 * file system holds the descriptor it is given.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folder_flush.h"
#include "platform/folder_walk_posix.h"

namespace platform {

MaybeFailure flushFileSystemOf(const std::string& folder) {
    Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) return systemFailure("syncfs", folder, errno);
    if (::syncfs(opened.get()) != 0) return systemFailure("syncfs", folder, errno);
    return std::nullopt;
}

}  // namespace platform
