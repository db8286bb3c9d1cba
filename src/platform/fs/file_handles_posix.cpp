/*
 * Builds the failure texts and makes the checks that the POSIX file code shares. Failures from the
 * system keep its error number beside the text, which is what isNotFound and isHeldByAnother
 * compare. The checks on a regular file work on a descriptor that is already open, so the file
 * examined is the one then emptied, whatever happens to its name meanwhile.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/fs/file_handles_posix.h"
#include "platform/fs/path_rules.h"

namespace platform {

Failure systemFailure(std::string_view operation, const std::string& path, int error) {
    return Failure(std::string(operation) + " " + path + ": " + std::strerror(error),
                   static_cast<std::uint32_t>(error));
}

Failure refusal(std::string_view operation, const std::string& path, std::string_view why) {
    return Failure(std::string(operation) + " " + path + ": " + std::string(why));
}

Failure notOpenable(std::string_view operation, const std::string& path, mode_t type) {
    if (S_ISLNK(type)) return refusal(operation, path, "a link, not followed");
    // A folder gets the system's code, EISDIR; the other two refusals pass no code on.
    if (S_ISDIR(type)) return systemFailure(operation, path, EISDIR);
    return refusal(operation, path, "not a regular file");
}

namespace {

// A link in the folder's place fails the open with ELOOP or ENOTDIR, as a file there does
// with ENOTDIR; the element's own status tells which it was. The refusal keeps the code, for
// the caller that tells a link or a file in the way apart from a missing folder.
Failure folderOpenFailure(int parent, const std::string& name, const std::string& path, int error) {
    struct stat info {};
    // This second look comes after the open has failed and decides only the wording: the code
    // handed on stays the open's.
    if ((error == ELOOP || error == ENOTDIR) && ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
        Failure link = refusal("open", path, "a link, not followed");
        link.systemCode = static_cast<std::uint32_t>(error);
        return link;
    }
    return systemFailure("open", path, error);
}

}  // namespace

Expected<Descriptor> openFolderNoFollow(int parent, const std::string& name, const std::string& path) {
    const int descriptor = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return folderOpenFailure(parent, name, path, errno);
    return Descriptor(descriptor);
}

std::string below(const std::string& folder, std::string_view relative) {
    return folder + pathSeparator + std::string(relative);
}

namespace {

// Returns the status it checked, so that emptySoleRegularFile has the size without another fstat.
Expected<struct stat> soleRegularFile(int descriptor, const std::string& path) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) return systemFailure("open", path, errno);
    if (!S_ISREG(info.st_mode)) return notOpenable("open", path, info.st_mode);
    // A count of 0, a file unlinked while open, passes; only a further name is refused.
    if (info.st_nlink > 1) return refusal("open", path, "a hard link, not written through");
    return info;
}

}  // namespace

MaybeFailure refuseUnlessSoleRegularFile(int descriptor, const std::string& path) {
    Expected<struct stat> info = soleRegularFile(descriptor, path);
    if (!info) return info.failure();
    return std::nullopt;
}

MaybeFailure emptySoleRegularFile(int descriptor, const std::string& path) {
    Expected<struct stat> info = soleRegularFile(descriptor, path);
    if (!info) return info.failure();
    // Reached only after the checks, since truncating a file through one name empties it under its
    // other names too.
    if (info->st_size != 0 && ::ftruncate(descriptor, 0) != 0) return systemFailure("open", path, errno);
    return std::nullopt;
}

}  // namespace platform
