/*
 * Walks a folder tree from a work list, adding each folder's entries to one running total.
 */
#include "platform/fs/folder_measure.h"

namespace platform {

void measureBelow(const std::string& folder, FolderSize& size) {
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        // Taken off first, as measureFolder appends to `pending`.
        const std::string path = std::move(pending.back());
        pending.pop_back();
        MaybeFailure failure = measureFolder(path, pending, size);
        // A failure doesn't end the walk.
        if (failure && !size.failure) size.failure = std::move(failure);
    }
}

}  // namespace platform
