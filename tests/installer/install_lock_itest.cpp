/*
 * Checks that the install lock lies directly in the map folder under a name the clean-up keeps,
 * and that a second attempt fails with a message naming its path while the first lock is held.
 */
#include "installer/install_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "report/keep_pattern.h"
#include "support/temp_folder.h"

namespace {

TEST(InstallLock, IsKeptByTheCleanUpAndRefusesASecondInstaller) {
    TempFolder map;
    MapPaths paths;
    paths.target = map.path();
    const std::string path = installLockPath(paths);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(map.path()));
    EXPECT_TRUE(isLastingEntry(std::filesystem::path(path).filename().string()));

    Expected<platform::FolderLock> first = takeInstallLock(paths);
    ASSERT_TRUE(first) << first.failure().text();
    // The first lock must still be in scope here; the refusal depends on it being held.
    Expected<platform::FolderLock> second = takeInstallLock(paths);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.failure().isHeldByAnother());
    EXPECT_EQ(second.failure().text(), "Another install is running on this computer (it holds " + path + ")");
}

}  // namespace
