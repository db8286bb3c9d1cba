// The folder operations that need no system call of their own.
#include "platform/fs/folders.h"
#include "platform/fs/files.h"

namespace platform {

MaybeFailure makeFolders(const std::string& path, unsigned permissions) {
    const Expected<PathStatus> status = queryPath(path);
    if (status) {
        if (status->isFolder) return std::nullopt;
        return makeFolder(path, permissions);  // fails, naming what is in the way
    }
    std::string::size_type end = path.size();
    while (end > 1 && isPathSeparator(path[end - 1])) --end;
    std::string::size_type parentEnd = end;
    while (parentEnd > 0 && !isPathSeparator(path[parentEnd - 1])) --parentEnd;
    if (parentEnd > 1) {
        if (MaybeFailure failure = makeFolders(path.substr(0, parentEnd - 1), permissions)) return failure;
    }
    if (MaybeFailure failure = makeFolder(path, permissions)) {
        // Another task may have made it meanwhile.
        const Expected<PathStatus> again = queryPath(path);
        if (again && again->isFolder) return std::nullopt;
        return failure;
    }
    return std::nullopt;
}

}  // namespace platform
