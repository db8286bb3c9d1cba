/*
 * Exercises the removal of the old dataset folder as a two-step job: a rename to a fixed aside
 * path in the map folder, then the deletion of what lies there. A failed rename comes back as a
 * failure and must leave the dataset untouched. A failed deletion after a successful rename is
 * only logged and counted, because the name is free for the new dataset by then. The fixture
 * builds a two-file dataset in a temporary map folder, and the tests block one step or the other
 * with immutable marks or an open file.
 */
#include "installer/dataset_removal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "report/keep_pattern.h"
#include "support/held_file.h"
#include "support/immutable_mark.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class OldDataset : public ::testing::Test {
protected:
    // Also called by hand from the last test, so it must be able to build the dataset again in the
    // same map folder.
    void SetUp() override {
        paths.target = map.path();
        paths.datasetFolder = map / "BDATASET";
        fs::create_directories(map / "BDATASET/streets");
        writeTextFile(map / "BDATASET/streets/a.shp", "a");
        writeTextFile(map / "BDATASET/b.dbf", "b");
        errors.put(0);
    }

    // Checks existence before reading, so a missing file gives false instead of a read attempt.
    bool datasetIsWhole() const {
        return pathExists(map / "BDATASET/streets/a.shp") && readTextFile(map / "BDATASET/streets/a.shp") == "a" &&
               pathExists(map / "BDATASET/b.dbf") && readTextFile(map / "BDATASET/b.dbf") == "b";
    }

    TempFolder map;
    MapPaths paths;
    ErrorTally errors;
    LogCapture log;
};

TEST_F(OldDataset, GoesAsideInTheMapFolderUnderANameTheCleanUpRemoves) {
    const std::string aside = datasetAsidePath(paths);
    // A rename cannot cross file systems, so the aside path has to be a direct child of the map
    // folder.
    EXPECT_EQ(fs::path(aside).parent_path(), fs::path(map.path()));
    EXPECT_FALSE(isLastingEntry(fs::path(aside).filename().string()));
}

TEST_F(OldDataset, IsRemovedWithWhatAnEarlierRunLeftAside) {
    fs::create_directories(datasetAsidePath(paths) + "/streets");
    writeTextFile(datasetAsidePath(paths) + "/streets/old.shp", "left by a crashed run");

    EXPECT_FALSE(removeDatasetFolder(paths, errors));
    EXPECT_FALSE(pathExists(map / "BDATASET"));
    EXPECT_FALSE(pathExists(datasetAsidePath(paths)));
    EXPECT_TRUE(log.messages().empty());
    EXPECT_FALSE(removeDatasetFolder(paths, errors)) << "no dataset folder is no failure";
    EXPECT_EQ(errors.take(), 0);
}

TEST_F(OldDataset, StaysWholeWhenItCannotBeMoved) {
    ImmutableMark mark(map / "BDATASET");
    if (!mark.marked()) GTEST_SKIP() << "this file system cannot mark a folder immutable";

    const MaybeFailure failure = removeDatasetFolder(paths, errors);
    ASSERT_TRUE(failure);
    // A find result of 0 means the text starts with this prefix. The system's own reason after the
    // colon is left open.
    EXPECT_EQ(failure->text().find("rename " + (map / "BDATASET") + " " + datasetAsidePath(paths) + ": "), 0u)
        << failure->text();
    EXPECT_TRUE(datasetIsWhole());
}

TEST_F(OldDataset, ThatCannotBeRemovedOnceAsideIsLoggedCountedAndLeftToTheCleanUp) {
    // The mark is on a file inside, so renaming the folder above it still works and only the
    // unlink is refused.
    ImmutableMark mark(map / "BDATASET/streets/a.shp");
    if (!mark.marked()) GTEST_SKIP() << "this file system cannot mark a file immutable";

    EXPECT_FALSE(removeDatasetFolder(paths, errors)) << "the new dataset can still come in";
    EXPECT_FALSE(pathExists(map / "BDATASET"));
    EXPECT_TRUE(pathExists(datasetAsidePath(paths) + "/streets/a.shp"));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].find("Error removing the old dataset: unlinkat " + datasetAsidePath(paths) +
                                     "/streets/a.shp: "),
              0u)
        << log.messages()[0];
    EXPECT_EQ(errors.take(), 1) << "the install did not do all it should: not \"Completed\"";
}

TEST_F(OldDataset, StaysWholeWhenWhatAnEarlierRunLeftAsideCannotGo) {
    fs::create_directories(datasetAsidePath(paths) + "/streets");
    writeTextFile(datasetAsidePath(paths) + "/streets/old.shp", "left by a crashed run");
    // The leftover cannot be deleted, so the aside path stays a non-empty folder and the rename
    // onto it has to fail.
    ImmutableMark mark(datasetAsidePath(paths) + "/streets/old.shp");
    if (!mark.marked()) GTEST_SKIP() << "this file system cannot mark a file immutable";

    const MaybeFailure failure = removeDatasetFolder(paths, errors);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text().find("rename " + (map / "BDATASET") + " " + datasetAsidePath(paths) + ": "), 0u)
        << failure->text();
    EXPECT_TRUE(datasetIsWhole());
}

// Another program holding a file of the old dataset leaves it either whole where it was
// or moved out of the way: never half deleted.
TEST_F(OldDataset, HeldByAnotherProgramIsWholeOrOutOfTheWay) {
    for (const DeleteSharing sharing : {DeleteSharing::shared, DeleteSharing::notShared}) {
        const std::string label = sharing == DeleteSharing::shared ? "delete shared" : "delete not shared";
        // The first round may have moved the dataset away; the second needs a whole one again.
        if (!pathExists(map / "BDATASET")) SetUp();
        HeldFile held(map / "BDATASET/streets/a.shp", sharing);
        ASSERT_TRUE(held.held()) << label;

        if (const MaybeFailure failure = removeDatasetFolder(paths, errors)) {
            EXPECT_TRUE(datasetIsWhole()) << label << ": " << failure->text();
        } else {
            EXPECT_FALSE(pathExists(map / "BDATASET")) << label;
        }
    }
}

}  // namespace
