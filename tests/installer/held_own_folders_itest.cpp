// The temporary and the log folder as start-up finds them: made when missing, kept when
// they are the installer's own, moved aside when they are not.
#include "installer/held_own_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/immutable_mark.h"
#include "support/other_account.h"
#include "support/planted_links.h"
#include "support/reported_permissions.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Follows links, so for a link it reports the permissions of the folder it points to.
unsigned permissionsOf(const std::string& path) { return static_cast<unsigned>(fs::status(path).permissions()); }

MapPaths pathsOf(const std::string& map) {
    // Only the target is filled in; the folder names TEMP and LOGS come from the code under test.
    MapPaths paths;
    paths.target = map;
    return paths;
}

// The names in the map folder of what was moved aside.
std::vector<std::string> movedAsideNames(const std::string& map) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(map)) {
        const std::string name = entry.path().filename().string();
        // Matches the marker anywhere in the name, so the test depends neither on what precedes it
        // nor on the suffix after it.
        if (name.find(".moved-aside-") != std::string::npos) names.push_back(name);
    }
    return names;
}

TEST(HoldOwnFolders, MakesMissingFoldersTheTemporaryOneOwnerOnly) {
    TempFolder map;
    // The wide mode 0777 must not reach either folder: TEMP still comes out as 0700, and LOGS as
    // 0755 less the process's creation mask. With a mask of 027, for example, LOGS gets 0750.
    Expected<HeldOwnFolders> held = holdOwnFolders(pathsOf(map.path()), 0777);
    ASSERT_TRUE(held) << held.failure().text();
    EXPECT_EQ(held->temp.path(), map / "TEMP");
    EXPECT_EQ(held->logs.path(), map / "LOGS");
    EXPECT_EQ(permissionsOf(map / "TEMP"), reportedFolderPermissions(0700));
    EXPECT_EQ(permissionsOf(map / "LOGS"), reportedFolderPermissions(0755 & ~platform::fileCreationMask()));
    EXPECT_TRUE(held->movedAside.empty());
}

// The download left in TEMP by a failed run is found by the next one only if a TEMP that
// is the installer's own is kept as it is.
TEST(HoldOwnFolders, KeepsFoldersOfItsOwnAndMovesAsideWhatIsNot) {
    // One thing planted at the TEMP path before the call, and whether the call should keep it or
    // move it aside.
    struct Case {
        std::string name;
        std::function<void(const std::string& map, const std::string& elsewhere)> plant;
        bool kept;
    };
    std::vector<Case> cases = {
        {"own", [](const std::string& map, const std::string&) { fs::create_directory(map + "/TEMP"); }, true},
        {"a file", [](const std::string& map, const std::string&) { writeTextFile(map + "/TEMP", ""); }, false},
    };
    // A file system that reports 0777 and 0700 alike cannot show that others may write, so the
    // case would have nothing to detect there.
    if (reportedFolderPermissions(0777) != reportedFolderPermissions(0700)) {
        cases.push_back({"others may write",
                         [](const std::string& map, const std::string&) {
                             fs::create_directory(map + "/TEMP");
                             // Set in a second step because creating the folder applies the
                             // creation mask, which would usually strip the write bits this case
                             // is about.
                             fs::permissions(map + "/TEMP", fs::perms(0777));
                         },
                         false});
    }
    if (otherAccountAvailable()) {
        cases.push_back({"another account's",
                         [](const std::string& map, const std::string&) {
                             fs::create_directory(map + "/TEMP");
                             // Owner-only permissions leave the foreign owner as the only reason
                             // to move the folder aside.
                             fs::permissions(map + "/TEMP", fs::perms(0700));
                             giveToOtherAccount(map + "/TEMP");
                         },
                         false});
    }
    if (systemMakesLinks()) {
        cases.push_back(
            {"a link",
             [](const std::string& map, const std::string& elsewhere) { plantFolderLink(elsewhere, map + "/TEMP"); },
             false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are new for each case, so an aside name found later can only come from this
        // case.
        TempFolder map;
        TempFolder elsewhere;
        c.plant(map.path(), elsewhere.path());
        // symlink_status does not follow a link, so the link case writes nothing here. Otherwise
        // the file would land in the link's target and the check that it stays empty would fail.
        if (fs::is_directory(fs::symlink_status(map / "TEMP"))) writeTextFile(map / "TEMP/x.zip.tmp", "partial");

        Expected<HeldOwnFolders> held = holdOwnFolders(pathsOf(map.path()), 0755);
        ASSERT_TRUE(held) << held.failure().text();
        const std::vector<std::string> aside = movedAsideNames(map.path());
        if (c.kept) {
            EXPECT_TRUE(aside.empty());
            EXPECT_TRUE(held->movedAside.empty());
            // The partial download survives with its content, which shows that the folder was
            // neither replaced nor emptied.
            EXPECT_EQ(readTextFile(map / "TEMP/x.zip.tmp"), "partial");
            continue;
        }
        // Both sizes are asserted because the checks below index the first element of each list.
        ASSERT_EQ(aside.size(), 1u);
        ASSERT_EQ(held->movedAside.size(), 1u);
        EXPECT_EQ(held->movedAside[0].rfind("Own folder moved aside: ", 0), 0u) << held->movedAside[0];
        // The name comes from the directory listing, so the message has to give the place where
        // the old entry really is.
        EXPECT_NE(held->movedAside[0].find("; it is now " + map / aside[0] + ", and a new TEMP is made\r\n"),
                  std::string::npos)
            << held->movedAside[0];
        EXPECT_FALSE(fs::exists(map / "TEMP/x.zip.tmp"));
        // Again without following links: a link left at TEMP would not pass as a folder. The empty
        // target folder then shows that nothing was written through the link.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(map / "TEMP")));
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    }
}

TEST(HoldOwnFolders, AMapFolderThatTakesNoFolderIsAFailureNamingIt) {
    TempFolder map;
    // An immutable folder accepts no new entries, so making TEMP is the first step to fail.
    const ImmutableMark held(map.path());
    if (!held.marked()) GTEST_SKIP() << "this file system cannot mark a folder immutable (chattr +i)";
    const Expected<HeldOwnFolders> folders = holdOwnFolders(pathsOf(map.path()), 0755);
    ASSERT_FALSE(folders);
    // The division operator binds tighter than the plus, so this reads "<map>/TEMP could not be
    // made the installer's own: mkdir <map>/TEMP: ", followed by the system's reason.
    EXPECT_EQ(folders.failure().text().rfind(
                  map / "TEMP" + " could not be made the installer's own: mkdir " + map / "TEMP" + ": ", 0),
              0u)
        << folders.failure().text();
}

}  // namespace
