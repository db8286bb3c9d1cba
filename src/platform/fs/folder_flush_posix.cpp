/*
 * Opens the folder only to have a descriptor on its file system, lets syncfs flush that file
 * system as a whole, and sorts an error into refused or failed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/file_handles_posix.h"
#include "platform/fs/folder_flush.h"

namespace platform {

namespace {

FlushOutcome flushFailure(const std::string& folder, int error) {
    // Only these two mean a missing right; EIO, say, is reported as failed.
    const bool refused = error == EACCES || error == EPERM;
    return {refused ? FlushOutcome::Kind::notPermitted : FlushOutcome::Kind::failed,
            systemFailure("syncfs", folder, error)};
}

}  // namespace

FlushOutcome flushFileSystemOf(const std::string& folder) {
    Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) return flushFailure(folder, errno);
    if (::syncfs(opened.get()) != 0) return flushFailure(folder, errno);
    return {FlushOutcome::Kind::flushed, std::nullopt};
}

}  // namespace platform
