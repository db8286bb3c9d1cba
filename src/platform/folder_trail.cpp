// The single-path operations below a trusted folder: a trail used once.
#include "platform/folder_trail.h"
#include "platform/folders.h"

namespace platform {

PathQuery queryPathBelow(const std::string& folder, std::string_view relative) {
    return FolderTrail(folder).query(relative);
}

MaybeFailure makeFoldersBelow(const std::string& folder, std::string_view relative, unsigned permissions) {
    return FolderTrail(folder).makeFolders(relative, permissions);
}

Expected<File> File::createBelow(const std::string& folder, std::string_view relative, unsigned permissions) {
    return FolderTrail(folder).createFile(relative, permissions);
}

}  // namespace platform
