#include "platform/fs/removal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fs/files.h"
#include "support/deep_tree.h"
#include "support/held_file.h"
#include "support/temp_folder.h"
#include "support/wine.h"

namespace {

namespace fs = std::filesystem;

// Deep enough that a removal with one stack frame per level overflows the small stack,
// and that one with an open folder per level runs out of open files. An archive can go
// 32,762 levels deep; removing folders here costs milliseconds each, so the test stays
// at a depth that shows the fault in seconds. Wine looks up every element of a path on
// the host each time, so that each step down costs as much as the depth there.
int testDepth() { return runningUnderWine() ? 300 : 2000; }

TEST(DeepTree, IsRemovedWithASmallStackAndAFewOpenFiles) {
    TempFolder map;
    fs::create_directory(map / "BDATASET");
    ASSERT_EQ(makeDeepTree(map / "BDATASET", testDepth()), testDepth());
    writeTextFile(map / "BDATASET/top.txt", "t");
    const std::string dataset = map / "BDATASET";

    // Standard streams, the test's own files and the removal's few.
    EXPECT_TRUE(runConfined(128 * 1024, 16, [&] { return !platform::removeAll(dataset); }));
    EXPECT_FALSE(pathExists(dataset));
}

TEST(MoveAside, TakesTheWholeFolderInOneStep) {
    TempFolder map;
    fs::create_directories(map / "BDATASET/streets");
    writeTextFile(map / "BDATASET/streets/a.shp", "a");
    writeTextFile(map / "BDATASET/b.dbf", "b");
    fs::permissions(map / "BDATASET/b.dbf", fs::perms(0444));

    EXPECT_FALSE(platform::moveAside(map / "BDATASET", map / "aside"));
    EXPECT_FALSE(pathExists(map / "BDATASET"));
    EXPECT_EQ(readTextFile(map / "aside/streets/a.shp"), "a");
    EXPECT_EQ(readTextFile(map / "aside/b.dbf"), "b");

    EXPECT_FALSE(platform::moveAside(map / "missing", map / "aside2")) << "nothing there counts as moved";
    EXPECT_FALSE(pathExists(map / "aside2"));
}

// A file that another program holds: removed where the system lets it go (always on
// Linux, with delete sharing on Windows where the file system knows POSIX deletion), and
// otherwise a failure that names it, after a brief wait, never a hang.
TEST(HeldFile, IsRemovedOrNamedInTheFailure) {
    for (const DeleteSharing sharing : {DeleteSharing::shared, DeleteSharing::notShared}) {
        const std::string label = sharing == DeleteSharing::shared ? "delete shared" : "delete not shared";
        TempFolder map;
        fs::create_directories(map / "BDATASET/streets");
        writeTextFile(map / "BDATASET/streets/held.shp", "held");
        writeTextFile(map / "BDATASET/other.dbf", "other");
        HeldFile held(map / "BDATASET/streets/held.shp", sharing);
        ASSERT_TRUE(held.held()) << label;

        const MaybeFailure failure = platform::removeAll(map / "BDATASET");
        if (failure) {
            EXPECT_NE(failure->text().find(map / "BDATASET"), std::string::npos) << label << ": " << failure->text();
            EXPECT_TRUE(pathExists(map / "BDATASET/streets/held.shp")) << label;
        } else {
            EXPECT_FALSE(pathExists(map / "BDATASET")) << label;
        }
    }
}

}  // namespace
