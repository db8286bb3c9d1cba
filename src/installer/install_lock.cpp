/*
 * Takes the lock file in the map folder and rewords only the failure that means another holder has
 * it; other failures pass through unchanged.
 */
#include "installer/install_lock.h"

#include "platform/fs/path_rules.h"

std::string installLockPath(const MapPaths& paths) { return paths.target + platform::pathSeparator + "LOGS.lock"; }

Expected<platform::FolderLock> takeInstallLock(const MapPaths& paths) {
    const std::string path = installLockPath(paths);
    Expected<platform::FolderLock> lock = platform::FolderLock::take(path);
    if (!lock && lock.failure().isHeldByAnother()) {
        return lock.failure().toldAs("Another install is running on this computer (it holds " + path + ")");
    }
    return lock;
}
