// The workers' trails: an entry gets the trail that already holds its folders, a few
// folders taken by turns get a trail each, and depth never multiplies the trails.
#include "transfer/trail_shelf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/path_rules.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::size_t foldersOnTheWay(const std::string& relative) {
    return static_cast<std::size_t>(std::count(relative.begin(), relative.end(), platform::pathSeparator));
}

// A shelf's jobs, one after another. Every entry here lies in a folder, so a trail that
// has been nowhere yet is one the shelf has just made: that is how the trails it makes are
// counted from outside.
class Jobs {
public:
    explicit Jobs(const TempFolder& map) : shelf_(map.path()) {}

    // Borrows a trail for `relative` and walks it there, as a job writing that entry does;
    // returns how many of the entry's folders the trail held when it was lent.
    std::size_t walkTo(const std::string& relative) {
        TrailShelf::Loan loan = shelf_.borrow(relative);
        if (loan.trail().pathFolders() == 0) ++trailsMade_;
        const std::size_t shared = loan.trail().sharedFolders(relative);
        EXPECT_TRUE(platform::isMissing(loan.trail().query(relative))) << relative;
        return shared;
    }

    std::size_t trailsMade() const { return trailsMade_; }

private:
    TrailShelf shelf_;
    std::size_t trailsMade_ = 0;
};

TEST(TrailShelf, FoldersTakenByTurnsKeepATrailEach) {
    TempFolder map;
    std::vector<std::string> folders;
    for (int level = 1; level <= 8; ++level) {
        folders.push_back(nativePath("BDATASET/TILES/L0" + std::to_string(level)));
        fs::create_directories(map / folders.back());
    }
    Jobs jobs(map);
    for (int tile = 0; tile < 80; ++tile) {
        const std::string relative = folders[tile % 8] + platform::pathSeparator + "T" + std::to_string(tile);
        const std::size_t shared = jobs.walkTo(relative);
        // From the second round on, the tile's folder is open already.
        if (tile >= 8) {
            EXPECT_EQ(shared, foldersOnTheWay(relative)) << relative;
        }
    }
    EXPECT_EQ(jobs.trailsMade(), 8u);
}

TEST(TrailShelf, ManyFoldersByTurnsMakeNoMoreThanAFewTrails) {
    TempFolder map;
    Jobs jobs(map);
    for (int round = 0; round < 3; ++round) {
        for (int folder = 0; folder < 40; ++folder) {
            const std::string name = nativePath(std::to_string(folder) + "/G");
            fs::create_directories(map / name);
            jobs.walkTo(name + platform::pathSeparator + "tile");
        }
    }
    EXPECT_LE(jobs.trailsMade(), 12u);
}

TEST(TrailShelf, DeepBranchesTakenByTurnsAreNotWalkedFromTheTopEachTime) {
    TempFolder map;
    std::string trunk;
    for (int level = 0; level < 100; ++level) {
        trunk += 'd';
        trunk += platform::pathSeparator;
    }
    const std::string branches[] = {trunk + "a", trunk + "b"};
    for (const std::string& branch : branches) fs::create_directories(map / branch);
    Jobs jobs(map);
    for (int entry = 0; entry < 20; ++entry) {
        const std::string relative = branches[entry % 2] + platform::pathSeparator + "tile";
        const std::size_t shared = jobs.walkTo(relative);
        // Only the branch's own folder is opened again, never the hundred above it.
        if (entry > 0) {
            EXPECT_GE(shared, foldersOnTheWay(relative) - 1) << entry;
        }
    }
    EXPECT_EQ(jobs.trailsMade(), 1u);
}

}  // namespace
