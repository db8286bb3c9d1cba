#include "platform/fs/folder_flush.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "support/wine.h"

namespace {

TEST(FolderFlush, PutsAFolderOnTheDiskOrNamesIt) {
    TempFolder map;
    writeTextFile(map / "streets.shp", "data");
    const platform::FlushOutcome flush = platform::flushFileSystemOf(map.path());
    if (runningUnderWine()) {
        // Wine opens no volume device for a folder of the host's file system.
        if (flush.failure) {
            EXPECT_EQ(flush.failure->text().find("syncfs " + map.path() + ": "), 0u) << flush.failure->text();
        }
    } else {
        EXPECT_EQ(flush.kind, platform::FlushOutcome::Kind::flushed);
    }

    // Windows finds the volume from the path alone; elsewhere the folder itself is opened.
    const platform::FlushOutcome missing = platform::flushFileSystemOf(map / "missing");
    if (missing.failure) {
        EXPECT_NE(missing.kind, platform::FlushOutcome::Kind::flushed);
        EXPECT_EQ(missing.failure->text().find("syncfs " + (map / "missing") + ": "), 0u) << missing.failure->text();
    }
}

}  // namespace
