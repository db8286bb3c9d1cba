#include "installer/install_lock.h"

#include "platform/fs/path_rules.h"

std::string installLockPath(const MapPaths& paths) { return paths.target + platform::pathSeparator + "LOGS.lock"; }

Expected<platform::FolderLock> takeInstallLock(const MapPaths& paths, bool& heldByAnother) {
    const std::string path = installLockPath(paths);
    heldByAnother = false;
    Expected<platform::FolderLock> lock = platform::FolderLock::take(path, heldByAnother);
    if (!lock && heldByAnother) return Failure("Another install is running on this computer (it holds " + path + ")");
    return lock;
}
