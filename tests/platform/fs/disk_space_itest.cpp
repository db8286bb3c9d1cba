// Free space and folder sizes on real folders.
#include "platform/fs/disk_space.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/path_rules.h"
#include "support/planted_links.h"
#include "support/temp_folder.h"

namespace {

constexpr std::uint64_t kibibyte = 1024;

void writeBytes(const std::string& path, std::size_t size) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeTextFile(path, std::string(size, 'x'));
}

TEST(DiskSpace, VolumeRoomOfAFolderAndTheFailureForAMissingOne) {
    TempFolder folder;
    const Expected<platform::VolumeRoom> room = platform::volumeRoom(folder.path());
    ASSERT_TRUE(room) << room.failure().text();
    EXPECT_GT(room->freeBytes, 0u);
    // Blocks and clusters come in powers of two, from a sector up.
    EXPECT_GE(room->blockSize, 512u);
    EXPECT_EQ(room->blockSize & (room->blockSize - 1), 0u) << room->blockSize;

    const std::string missing = folder / "missing";
    const Expected<platform::VolumeRoom> none = platform::volumeRoom(missing);
    ASSERT_FALSE(none);
    EXPECT_NE(none.failure().text().find(missing), std::string::npos) << none.failure().text();
}

TEST(DiskSpace, FolderBytesAddsUpEveryLevelAndAMissingFolderTakesNothing) {
    TempFolder folder;
    writeBytes(folder / "BDATASET/streets.map", 100 * kibibyte);
    writeBytes(folder / "BDATASET/tiles/a/1.png", 100 * kibibyte);
    writeBytes(folder / "BDATASET/tiles/b/2.png", 100 * kibibyte);
    const platform::FolderSize size = platform::folderBytes(folder / "BDATASET");
    EXPECT_FALSE(size.failure) << size.failure->text();
    EXPECT_GE(size.bytes, 300 * kibibyte);
    EXPECT_LT(size.bytes, 400 * kibibyte);
    EXPECT_EQ(size.entries, 7u);  // BDATASET, tiles, a, b and the three files

    const platform::FolderSize missing = platform::folderBytes(folder / "ADATASET");
    EXPECT_FALSE(missing.failure);
    EXPECT_EQ(missing.bytes, 0u);
    EXPECT_EQ(missing.entries, 0u);
}

TEST(DiskSpace, FolderBytesNeverCountsWhatALinkPointsTo) {
    if (!systemMakesLinks()) GTEST_SKIP() << "this system makes no symbolic links here";
    TempFolder folder;
    writeBytes(folder / "elsewhere/big.bin", 1024 * kibibyte);
    writeBytes(folder / "BDATASET/small.map", 10 * kibibyte);
    plantFolderLink(folder / "elsewhere", folder / "BDATASET/linked-folder");
    plantFileLink(folder / "elsewhere/big.bin", folder / "BDATASET/linked-file.bin");
    const platform::FolderSize size = platform::folderBytes(folder / "BDATASET");
    EXPECT_FALSE(size.failure) << size.failure->text();
    EXPECT_GE(size.bytes, 10 * kibibyte);
    EXPECT_LT(size.bytes, 200 * kibibyte);

    // A dataset folder that is itself a link gives back only the link when removed.
    plantFolderLink(folder / "elsewhere", folder / "ADATASET");
    EXPECT_LT(platform::folderBytes(folder / "ADATASET").bytes, 100 * kibibyte);
}

TEST(DiskSpace, FolderBytesReachesTheBottomOfADeepTree) {
    TempFolder folder;
    // Far deeper than any dataset, as deep as the plain paths of the system reach.
    const std::string separator(1, platform::pathSeparator);
    std::string deepest = folder / "BDATASET";
    for (int level = 0; level < 400 && platform::fitsPlainPathLimit(deepest + separator + "d" + separator + "leaf.bin");
         ++level) {
        deepest += separator + "d";
    }
    std::filesystem::create_directories(deepest);
    writeBytes(deepest + separator + "leaf.bin", 64 * kibibyte);
    const platform::FolderSize size = platform::folderBytes(folder / "BDATASET");
    EXPECT_FALSE(size.failure) << size.failure->text();
    EXPECT_GE(size.bytes, 64 * kibibyte);
}

}  // namespace
