#include "transfer/extraction_target.h"

#include "platform/fs/files.h"
#include "transfer/entry_path.h"

MaybeFailure checkExtractionTarget(const ZipListing& entries, const std::string& target) {
    const std::string folder = cleanPath(target);
    const Expected<platform::PathStatus> status = platform::queryPath(folder);
    if (!status) return Failure("the map folder " + folder + " cannot be opened: " + status.failure().text());
    // A map folder that is a link to a folder elsewhere is an administrator's choice, and
    // the extraction writes below it as below any folder.
    if (!status->isFolder && !status->isLink) return Failure("the map folder " + folder + " is not a folder");
    if (entries.empty()) return std::nullopt;
    for (const ZipEntry& entry : entries) {
        if (!pathBelowFolder(joinEntryPath(folder, entry.name), folder).empty()) return std::nullopt;
    }
    return Failure("no entry of the archive would land inside the map folder " + folder);
}
