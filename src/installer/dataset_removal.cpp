#include "installer/dataset_removal.h"

#include "common/printable_text.h"
#include "log/logger.h"
#include "platform/fs/path_rules.h"
#include "platform/fs/removal.h"

std::string datasetAsidePath(const MapPaths& paths) {
    return paths.target + platform::pathSeparator + "dataset-being-removed";
}

MaybeFailure removeDatasetFolder(const MapPaths& paths, ErrorTally& errors) {
    const std::string aside = datasetAsidePath(paths);
    // What an earlier run left aside is in the way of the rename. Whatever of it cannot go
    // makes the rename fail, and that failure names both paths.
    (void)platform::removeAll(aside);
    if (MaybeFailure failure = platform::moveAside(paths.datasetFolder, aside)) return failure;
    if (MaybeFailure failure = platform::removeAll(aside)) {
        // The names below came from an archive: escaped, like the extraction's.
        logEntry("Error removing the old dataset: " + escapeControlCharacters(failure->text()) + "\r\n");
        errors.countOne();
    }
    return std::nullopt;
}
