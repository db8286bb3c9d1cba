#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folder_lock.h"
#include "platform/folder_walk_posix.h"

namespace platform {

Expected<FolderLock> FolderLock::take(const std::string& path, bool& heldByAnother) {
    heldByAnother = false;
    // Not blocking: a FIFO planted there is refused below instead of waited for.
    Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        if (errno == ELOOP) return refusal("lock", path, "a link, not followed");
        return systemFailure("lock", path, errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return systemFailure("lock", path, errno);
    if (!S_ISREG(info.st_mode)) return notOpenable("lock", path, info.st_mode);
    if (info.st_nlink > 1) return refusal("lock", path, "a file with more than one name, not used");
    // flock, not fcntl: its lock belongs to the open file, not to the process, so that
    // nothing else in this process that opens and closes the file can drop it.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        heldByAnother = errno == EWOULDBLOCK;
        return systemFailure("lock", path, errno);
    }
    return FolderLock(file.release());
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace platform
