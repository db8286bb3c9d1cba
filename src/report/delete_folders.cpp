#include "report/delete_folders.h"

#include <chrono>
#include <thread>
#include <vector>

#include "common/printable_text.h"
#include "log/logger.h"
#include "platform/fs/files.h"
#include "platform/fs/folders.h"
#include "platform/fs/removal.h"
#include "report/keep_pattern.h"

MaybeFailure DeleteFolders(const std::string& mapFolder) {
    // Give the files that the progress display and the loads just closed a moment to be
    // released before their folders go.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    const std::string folder = mapFolder + platform::pathSeparator;
    Expected<platform::FolderListing> listing = platform::FolderListing::open(folder);
    if (!listing) return listing.failure();
    // One listing up front, so that the removals never disturb what is being listed.
    Expected<std::vector<std::string>> names = listing->names();
    if (!names) return names.failure();  // the listing closes as it goes out of scope

    for (const std::string& name : *names) {
        if (isLastingEntry(name)) continue;
        if (MaybeFailure failure = platform::removeAll(folder + name)) {
            // The names in the map folder came from the archive: escaped, like the extraction's.
            logEntry("Error Removing " + escapeControlCharacters(failure->text()) + " \r\n");
        }
    }
    return std::nullopt;
}
