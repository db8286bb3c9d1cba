/*
 * Walks from a given folder down to the parent of a relative path, one element at a time,
 * following no link below that folder. openParent first splits the path, then opens each folder
 * relative to the descriptor of the one before, creating it if asked, and returns the last
 * descriptor together with the final name, which it leaves untouched. Failures carry the operation
 * and path as text; the system's code travels apart, through errno or an out parameter.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/folder_walk_posix.h"
#include "platform/path_rules.h"

namespace platform {

Failure systemFailure(std::string_view operation, const std::string& path, int error) {
    return Failure(std::string(operation) + " " + path + ": " + std::strerror(error));
}

Failure refusal(std::string_view operation, const std::string& path, std::string_view why) {
    return Failure(std::string(operation) + " " + path + ": " + std::string(why));
}

Failure notOpenable(std::string_view operation, const std::string& path, mode_t type) {
    if (S_ISLNK(type)) return refusal(operation, path, "a link, not followed");
    if (S_ISDIR(type)) return systemFailure(operation, path, EISDIR);
    return refusal(operation, path, "not a regular file");
}


namespace {

// ENOTDIR; the element's own status tells which it was.
Failure folderOpenFailure(int parent, const std::string& name, const std::string& path, int error) {
    struct stat info {};
    if ((error == ELOOP || error == ENOTDIR) && ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
        return refusal("open", path, "a link, not followed");
    }
    return systemFailure("open", path, error);
}

// Splits a cleaned relative path; an element that could leave the folder is refused.
Expected<std::vector<std::string>> elementsOf(std::string_view relative, const std::string& path) {
    std::vector<std::string> elements;
    std::size_t start = 0;
    // The `<=` gives a trailing separator its empty last element, so that it is refused: "a/"
    // yields "a", then start is 2, the size, and "" fails. An empty path fails the same way, so a
    // list that is returned has at least one element, which openParent's back() needs.
    while (start <= relative.size()) {
        std::size_t end = relative.find(pathSeparator, start);
        if (end == std::string_view::npos) end = relative.size();
        std::string element(relative.substr(start, end - start));
        if (element.empty() || element == "." || element == "..") return systemFailure("open", path, EINVAL);
        elements.push_back(std::move(element));
        start = end + 1;
    }
    return elements;
}

}  // namespace

Expected<Descriptor> openFolderNoFollow(int parent, const std::string& name, const std::string& path) {
    const int descriptor = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        // Kept first, because the fstatat in folderOpenFailure can overwrite errno.
        const int error = errno;
        Failure failure = folderOpenFailure(parent, name, path, error);
        errno = error;  // for the caller that tells a missing folder apart
        return failure;
    }
    return Descriptor(descriptor);
}

std::string below(const std::string& folder, std::string_view relative) {
    return folder + pathSeparator + std::string(relative);
}

// `error`, when given, is set by a failed open or mkdir; a path that elementsOf refuses leaves it
// as it was.
Expected<Parent> openParent(const std::string& folder, std::string_view relative, bool createMissing,
                            unsigned permissions, int* error) {
    const std::string path = below(folder, relative);
    Expected<std::vector<std::string>> elements = elementsOf(relative, path);
    if (!elements) return elements.failure();
    // No O_NOFOLLOW here: the starting folder itself may be reached through a link, the elements
    // below it may not.
    Descriptor current(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0) {
        if (error != nullptr) *error = errno;
        return systemFailure("open", folder, errno);
    }
    std::string reached = folder;
    // Stops before the last element: "a/b/c" opens a and b and returns c, while "c" alone returns
    // `folder` itself as the parent.
    for (std::size_t i = 0; i + 1 < elements->size(); ++i) {
        const std::string& name = (*elements)[i];
        reached += pathSeparator + name;
        // EEXIST also comes back for a file or a link of that name; the open that follows refuses
        // both.
        if (createMissing && ::mkdirat(current.get(), name.c_str(), permissions) != 0 && errno != EEXIST) {
            if (error != nullptr) *error = errno;
            return systemFailure("mkdir", reached, errno);
        }
        Expected<Descriptor> next = openFolderNoFollow(current.get(), name, reached);
        if (!next) {
            if (error != nullptr) *error = errno;
            return next.failure();
        }
        current = std::move(*next);
    }
    return Parent{std::move(current), std::move(elements->back())};
}

}  // namespace platform
