#pragma once
// One installer at a time on a map folder: two at once would load the same tables
// against each other and delete each other's files.
#include <string>

#include "common/failure.h"
#include "installer/settings.h"
#include "platform/fs/folder_lock.h"

// The lock file, in the map folder under a name that the clean-up keeps.
std::string installLockPath(const MapPaths& paths);

// Takes the install lock. The failure of a second installer says so, names the lock file
// and is still held by another (Failure::isHeldByAnother).
Expected<platform::FolderLock> takeInstallLock(const MapPaths& paths);
