#include "platform/folder_flush.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "support/wine.h"

namespace {

TEST(FolderFlush, PutsAFolderOnTheDiskOrNamesIt) {
    TempFolder map;
    writeTextFile(map / "streets.shp", "data");
    if (runningUnderWine()) {
        // Wine opens no volume device for a folder of the host's file system.
        const MaybeFailure failure = platform::flushFileSystemOf(map.path());
        if (failure) {
            EXPECT_EQ(failure->text().find("syncfs " + map.path() + ": "), 0u) << failure->text();
        }
    } else {
        EXPECT_FALSE(platform::flushFileSystemOf(map.path()));
    }

    // Windows finds the volume from the path alone; elsewhere the folder itself is opened.
    const MaybeFailure missing = platform::flushFileSystemOf(map / "missing");
    if (missing) {
        EXPECT_EQ(missing->text().find("syncfs " + (map / "missing") + ": "), 0u) << missing->text();
    }
}

}  // namespace
