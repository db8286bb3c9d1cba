/*
 * Deletes a tree depth first, addressing each entry by name relative to its parent's open
 * descriptor, so that a folder replaced by a link higher up cannot redirect the walk. removeAll
 * splits the path into parent and last name, and removeBelow and removeFolderContents then call
 * each other down the tree. A failure does not stop the siblings from being removed; the first one
 * met is what the caller gets.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/folder_walk_posix.h"
#include "platform/path_rules.h"
#include "platform/removal.h"

namespace platform {

namespace {

bool isGone(int error) { return error == ENOENT; }

MaybeFailure removeFolderContents(int folder, const std::string& path);

// Removes `name` in the open folder `parent`; a folder is entered without following a
// link, and a link is removed itself.
MaybeFailure removeBelow(int parent, const std::string& name, const std::string& path) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (isGone(errno)) return std::nullopt;
        return systemFailure("unlinkat", path, errno);
    }
    MaybeFailure firstFailure;
    if (S_ISDIR(info.st_mode)) {
        Expected<Descriptor> folder = openFolderNoFollow(parent, name, path);
        if (!folder) return folder.failure();
        firstFailure = removeFolderContents(folder->get(), path);
    }
    // unlinkat refuses a folder without AT_REMOVEDIR and refuses anything else with it.
    const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
    // A folder whose contents could not all be removed fails here as not empty; the earlier
    // failure names the real cause, so it is kept.
    if (::unlinkat(parent, name.c_str(), flags) != 0 && !isGone(errno) && !firstFailure) {
        return systemFailure("unlinkat", path, errno);
    }
    return firstFailure;
}

MaybeFailure removeFolderContents(int folder, const std::string& path) {
    // The listing gets a descriptor of its own, since closedir closes it.
    const int listed = ::dup(folder);
    if (listed < 0) return systemFailure("open", path, errno);
    DIR* listing = ::fdopendir(listed);
    if (listing == nullptr) {
        // close may change errno, so it is saved first.
        const int error = errno;
        ::close(listed);
        return systemFailure("open", path, error);
    }
    // Names are gathered before anything is removed, since removing entries during readdir may
    // disturb the listing.
    std::vector<std::string> names;
    MaybeFailure firstFailure;
    for (;;) {
        // readdir returns null both at the end and on an error; only a cleared errno tells them
        // apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            if (errno != 0) firstFailure = systemFailure("readdirent", path, errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        MaybeFailure failure = removeBelow(folder, name, path + pathSeparator + name);
        if (failure && !firstFailure) firstFailure = std::move(failure);
    }
    return firstFailure;
}

}  // namespace

MaybeFailure removeAll(const std::string& path) {
    // The parent is taken as given; from the path's last element down no link is followed.
    std::string::size_type end = path.size();
    while (end > 1 && path[end - 1] == pathSeparator) --end;
    // Without the trim, "/a/b/" would give an empty last name; trimmed, it gives "b" in "/a".
    const std::string trimmed = path.substr(0, end);
    const std::string::size_type slash = trimmed.rfind(pathSeparator);
    // "x" is looked up in ".", "/x" in "/", and "a/b" in "a".
    const std::string parentPath = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    Descriptor parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) {
        if (isGone(errno)) return std::nullopt;
        return systemFailure("unlinkat", path, errno);
    }
    return removeBelow(parent.get(), name, trimmed);
}

}  // namespace platform
