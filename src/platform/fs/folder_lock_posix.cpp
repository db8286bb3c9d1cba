#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fs/file_handles_posix.h"
#include "platform/fs/folder_lock.h"

namespace platform {

namespace {

constexpr mode_t ownerOnly = 0600;

// Whether an account other than ours may have the file open: one that owns it, or that
// its permissions let in. Anyone who can open it can take the lock (flock needs no
// write access), so such a file's holder may be anybody.
bool othersMayHaveOpened(const struct stat& info) {
    return info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

// Puts the file back to owner-only through the open descriptor (never by name, which
// could be swapped meanwhile). Best effort: a file that cannot be repaired is replaced
// if it turns out to be held.
void makeOwnerOnly(int descriptor, const struct stat& info) {
    if (info.st_uid != ::geteuid()) (void)::fchown(descriptor, ::geteuid(), ::getegid());
    (void)::fchmod(descriptor, ownerOnly);
}

bool takeExclusive(int descriptor) { return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0; }

// A fresh owner-only lock file, locked, renamed over `path`: whoever holds the old file
// (an account that opened it while others could) holds nothing that matters any more.
MaybeFailure replaceLockFile(const std::string& path, Descriptor& held) {
    const std::string fresh = path + "." + std::to_string(::getpid());
    Descriptor file(::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly));
    if (file.get() < 0) return systemFailure("lock", fresh, errno);
    if (!takeExclusive(file.get()) || ::rename(fresh.c_str(), path.c_str()) != 0) {
        const int error = errno;
        (void)::unlink(fresh.c_str());
        return systemFailure("lock", path, error);
    }
    held = std::move(file);
    return std::nullopt;
}

}  // namespace

Expected<FolderLock> FolderLock::take(const std::string& path) {
    // Not blocking: a FIFO planted there is refused below instead of waited for.
    Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, ownerOnly));
    if (file.get() < 0) {
        if (errno == ELOOP) return refusal("lock", path, "a link, not followed");
        return systemFailure("lock", path, errno);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return systemFailure("lock", path, errno);
    if (!S_ISREG(info.st_mode)) return notOpenable("lock", path, info.st_mode);
    if (info.st_nlink > 1) return refusal("lock", path, "a file with more than one name, not used");
    const bool exposed = othersMayHaveOpened(info);
    if (exposed) makeOwnerOnly(file.get(), info);
    // flock, not fcntl: its lock belongs to the open file, not to the process, so that
    // nothing else in this process that opens and closes the file can drop it.
    if (!takeExclusive(file.get())) {
        const int error = errno;
        if (error != EWOULDBLOCK) return systemFailure("lock", path, error);
        // Held. On a file that only our account could open, by another installer; on one
        // that others could open, perhaps by anyone, who must not stop the install.
        if (!exposed) return systemFailure("lock", path, error);
        if (MaybeFailure failure = replaceLockFile(path, file)) return *failure;
    }
    return FolderLock(file.release());
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

}  // namespace platform
