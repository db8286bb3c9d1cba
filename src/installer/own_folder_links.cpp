/*
 * Looks up the temporary folder's name and then the log folder's below the map folder and returns
 * a failure for the first that exists as a link; a name not reported as existing passes.
 */
#include "installer/own_folder_links.h"

#include "platform/files.h"
#include "transfer/own_folders.h"

MaybeFailure linkedOwnFolder(const MapPaths& paths) {
    for (const std::string_view name : {tempFolderName, logFolderName}) {
        const platform::PathQuery query = platform::queryPathBelow(paths.target, name);
        if (query.kind == platform::PathQuery::Kind::exists && query.status.isLink) {
            return Failure(paths.target + platform::pathSeparator + std::string(name) +
                           " is a link, not a folder: the installer does not follow it");
        }
    }
    return std::nullopt;
}
