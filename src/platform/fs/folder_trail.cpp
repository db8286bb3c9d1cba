// The single-path operations below a trusted folder (a trail used once), and what the
// trails of both systems share.
#include "platform/fs/folder_trail.h"
#include "platform/fs/folders.h"
#include "platform/fs/path_rules.h"

namespace platform {

Expected<PathStatus> queryPathBelow(const std::string& folder, std::string_view relative) {
    return FolderTrail(folder).query(relative);
}

MaybeFailure makeFoldersBelow(const std::string& folder, std::string_view relative, unsigned permissions) {
    return FolderTrail(folder).makeFolders(relative, permissions);
}

// The File takes over the descriptor or handle that createFile releases, so it outlives this
// temporary trail, which closes its folders on return.
Expected<File> File::createBelow(const std::string& folder, std::string_view relative, unsigned permissions) {
    return FolderTrail(folder).createFile(relative, permissions);
}

// With names {a, b, c}, "a/b/x" gives 2: "a" and "b" match, then "x" has no separator after it.
std::size_t FolderTrail::leadingFoldersShared(const std::vector<std::string>& names, std::string_view relative) {
    std::size_t shared = 0;
    for (std::size_t start = 0; shared < names.size();) {
        const std::size_t end = relative.find(pathSeparator, start);
        // The last element is the leaf, not a folder on the way, so it never counts: names {a, b}
        // and "a/b" give 1.
        if (end == std::string_view::npos || relative.substr(start, end - start) != names[shared]) break;
        ++shared;
        start = end + 1;
    }
    return shared;
}

}  // namespace platform
