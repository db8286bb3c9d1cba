/*
 * Checks the lock file that keeps two holders apart, using real files in temporary folders. Each
 * test takes a lock on a path and looks at the result: a lock that lasts as long as its object, or
 * a failure that names the path. They cover a second holder, the file's permissions, a short open
 * by another program, and names that are links or no regular files, where the take must fail and
 * leave the files outside untouched.
 */
#include "platform/fs/folder_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/held_file.h"
#include "support/planted_links.h"
#include "support/reported_permissions.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderLock, IsHeldByOneAtATimeUntilItGoes) {
    TempFolder map;
    const std::string path = map / "LOGS.lock";
    // Wrapped in an optional so that reset() below can end the lock in mid-test.
    std::optional<Expected<platform::FolderLock>> first(platform::FolderLock::take(path));
    ASSERT_TRUE(*first) << (*first).failure().text();

    // A second open of the file is another holder, as a second installer's would be.
    Expected<platform::FolderLock> second = platform::FolderLock::take(path);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.failure().isHeldByAnother());
    EXPECT_FALSE(second.failure().isNotFound());
    EXPECT_EQ(second.failure().text().find("lock " + path + ": "), 0u) << second.failure().text();

    first.reset();
    EXPECT_TRUE(platform::FolderLock::take(path));
}

TEST(FolderLock, ItsFileIsTheOwnersAloneWhetherMadeOrFound) {
    TempFolder map;
    const auto permissions = [](const std::string& path) {
        return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
    };
    {
        const std::string path = map / "made.lock";
        Expected<platform::FolderLock> lock = platform::FolderLock::take(path);
        ASSERT_TRUE(lock) << lock.failure().text();
        EXPECT_EQ(permissions(path), reportedFilePermissions(0600));
    }
    // As an earlier version left it: anyone could read it, and so take the lock.
    const std::string path = map / "found.lock";
    writeTextFile(path, "");
    fs::permissions(path, fs::perms(0644));
    Expected<platform::FolderLock> lock = platform::FolderLock::take(path);
    ASSERT_TRUE(lock) << lock.failure().text();
    EXPECT_EQ(permissions(path), reportedFilePermissions(0600));
}

TEST(FolderLock, WaitsOutAnIndexersBriefOpen) {
    TempFolder map;
    const std::string path = map / "LOGS.lock";
    writeTextFile(path, "");
    auto indexer = std::make_unique<HeldFile>(path, DeleteSharing::shared);
    ASSERT_TRUE(indexer->held());
    // Where the open file stands in the way of the lock, take has to keep trying past the 300 ms
    // after which it is closed.
    std::thread letGo([&indexer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        indexer.reset();
    });
    Expected<platform::FolderLock> lock = platform::FolderLock::take(path);
    // Joined before the check, as destroying a std::thread that is still joinable ends the
    // process.
    letGo.join();
    EXPECT_TRUE(lock) << lock.failure().text();
}

TEST(FolderLock, RefusesWhatWouldLeadToAFileElsewhere) {
    TempFolder map;
    TempFolder outside;
    writeTextFile(outside / "victim", "mine");
    std::vector<std::pair<std::string, std::string>> cases;
    if (systemMakesLinks()) {
        plantFileLink(outside / "victim", map / "link.lock");
        // The target does not exist: creating the lock file through this link would make a file
        // outside the map folder, which the last check looks for.
        plantFileLink(outside / "created-through-link", map / "dangling.lock");
        cases.emplace_back("link.lock", "a link, not followed");
        cases.emplace_back("dangling.lock", "a link, not followed");
    }
    // A hard link is no link to follow; only the file's count of names tells that it is also known
    // elsewhere.
    fs::create_hard_link(outside / "victim", map / "hard.lock");
    cases.emplace_back("hard.lock", "a file with more than one name, not used");
    if (systemHasFifos()) {
        plantFifo(map / "fifo.lock");
        cases.emplace_back("fifo.lock", "not a regular file");
    }
    for (const auto& [name, why] : cases) {
        Expected<platform::FolderLock> lock = platform::FolderLock::take(map / name);
        ASSERT_FALSE(lock) << name;
        EXPECT_FALSE(lock.failure().isHeldByAnother()) << name;
        EXPECT_EQ(lock.failure().text(), "lock " + (map / name) + ": " + why);
    }
    EXPECT_EQ(readTextFile(outside / "victim"), "mine");
    EXPECT_FALSE(pathExists(outside / "created-through-link"));
}

}  // namespace
