/*
 * Opens the map folder once and reaches the temporary folder, then the log folder, through that
 * handle. For each name, holdOwnFolder works in rounds: a missing folder is made, one that passes
 * the ownership check is returned still open, and anything else is renamed aside before the next
 * round looks again. Both calls add to one list of log entries, which reaches the caller only when
 * both folders are held.
 */
#include "installer/held_own_folders.h"

#include <cstdio>
#include <optional>

#include "common/printable_text.h"
#include "platform/clock.h"
#include "transfer/own_folders.h"

namespace {

// Each round moves aside what is in the way or makes the folder; another account that
// puts something back each time only gets the install refused, never used.
constexpr int attempts = 5;

constexpr unsigned ownerOnly = 0700;
constexpr unsigned writeForOthers = 0022;

// The attempt number keeps names apart when two rounds fall within the same second: attempt 2 at
// 09:05:07 ends in -090507-2.
std::string asideName(std::string_view name, int attempt) {
    const platform::LocalTime now = platform::localNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second, attempt);
    return std::string(name) + ".moved-aside-" + stamp;
}

Expected<platform::HeldFolder> holdOwnFolder(const platform::HeldFolder& map, std::string_view name,
                                             unsigned permissions, std::vector<std::string>& movedAside) {
    std::optional<Failure> last;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        platform::ChildFolder child = map.openChild(name);
        if (child.kind == platform::ChildFolder::Kind::failed) return *child.failure;
        if (child.kind == platform::ChildFolder::Kind::missing) {
            // Something made in the meantime is looked at in the next round.
            if (MaybeFailure failure = map.makeChild(name, permissions)) last = *failure;
            // A folder just made is not returned here: the next round opens and checks it like any
            // other, so one made in the last round still ends in failure.
            continue;
        }
        if (child.kind == platform::ChildFolder::Kind::folder) {
            MaybeFailure untrusted = child.folder->checkOwnedByInstaller();
            if (!untrusted) return std::move(*child.folder);
            child.failure = std::move(untrusted);
        }
        // Kept before the rename, because the entry for the log quotes why the folder was refused.
        last = child.failure;
        child.folder.reset();  // on Windows a folder held open cannot be renamed
        const std::string aside = asideName(name, attempt);
        if (MaybeFailure failure = map.renameChild(name, aside)) {
            last = *failure;
            continue;
        }
        movedAside.push_back(escapeControlCharacters("Own folder moved aside: " + last->text() + "; it is now " +
                                                     map.pathOf(aside) + ", and a new " + std::string(name) +
                                                     " is made") +
                             "\r\n");
    }
    return Failure(map.pathOf(name) + " could not be made the installer's own" +
                   (last ? ": " + last->text() : std::string()));
}

}  // namespace

Expected<HeldOwnFolders> holdOwnFolders(const MapPaths& paths, unsigned mapFolderPermissions) {
    Expected<platform::HeldFolder> map = platform::HeldFolder::openTrusted(paths.target);
    if (!map) return map.failure();
    std::vector<std::string> movedAside;
    Expected<platform::HeldFolder> temp = holdOwnFolder(*map, tempFolderName, ownerOnly, movedAside);
    if (!temp) return temp.failure();
    // A map folder with 0775 gives a log folder with 0755; the mask 0777 drops whatever lies above
    // the nine permission bits.
    Expected<platform::HeldFolder> logs =
        holdOwnFolder(*map, logFolderName, mapFolderPermissions & 0777 & ~writeForOthers, movedAside);
    if (!logs) return logs.failure();
    return HeldOwnFolders{std::move(*temp), std::move(*logs), std::move(movedAside)};
}
