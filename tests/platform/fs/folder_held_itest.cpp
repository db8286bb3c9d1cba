// Folders held open for the run: what is reached through one stays in it whatever is put
// at its name later, and what is not the installer's own is told apart.
#include "platform/fs/folder_held.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/other_account.h"
#include "support/planted_links.h"
#include "support/reported_permissions.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Kind = platform::ChildFolder::Kind;

// Moves the held folder out of the result without checking it first, so the path must be a folder
// that openTrusted accepts; the tests here pass a fresh temporary folder.
platform::HeldFolder heldAt(const std::string& path) { return std::move(*platform::HeldFolder::openTrusted(path)); }

// Makes a single read of at most 4096 bytes from offset 0, which suits the few bytes written here.
// A failed read gives back its message in place of the content, so that the caller's comparison
// fails and prints the reason.
std::string readWhole(platform::File& file) {
    std::string text(4096, '\0');
    Expected<std::size_t> got = file.readAt(text, 0);
    if (!got) return got.failure().text();
    text.resize(*got);
    return text;
}

TEST(HeldFolder, OpensAChildFolderAsItselfOnly) {
    TempFolder map;
    TempFolder elsewhere;
    fs::create_directory(map / "TEMP");
    writeTextFile(map / "FILE", "");
    struct Case {
        std::string name;
        Kind kind;
    };
    std::vector<Case> cases = {{"TEMP", Kind::folder}, {"MISSING", Kind::missing}, {"FILE", Kind::notFolder}};
    if (systemMakesLinks()) {
        plantFolderLink(elsewhere.path(), map / "LINK");
        // The link leads to a real folder, yet it must count as notFolder: following it would hand
        // out a folder outside the map folder.
        cases.push_back({"LINK", Kind::notFolder});
    }
    const platform::HeldFolder held = heldAt(map.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::ChildFolder child = held.openChild(c.name);
        EXPECT_EQ(child.kind, c.kind);
        EXPECT_EQ(child.folder.has_value(), c.kind == Kind::folder);
        if (c.kind != Kind::folder) {
            ASSERT_TRUE(child.failure);
            EXPECT_NE(child.failure->text().find(map / c.name), std::string::npos) << child.failure->text();
        } else {
            EXPECT_EQ(child.folder->path(), map / c.name);
        }
    }
}

// Another account that may write in the map folder moves the held folder aside and puts
// a link to a folder of its choice at its name: what is written through the held folder
// still lands in the folder that was checked. On Windows the held folder cannot be moved.
TEST(HeldFolder, WritesIntoTheFolderItHoldsWhateverIsPutAtItsName) {
    if (!systemMakesLinks()) GTEST_SKIP() << "this system makes no symbolic links here";
    TempFolder map;
    TempFolder elsewhere;
    fs::create_directory(map / "TEMP");
    // The parent is a temporary that is gone after this statement, so the child has to keep its
    // own hold on TEMP.
    platform::ChildFolder temp = heldAt(map.path()).openChild("TEMP");
    ASSERT_TRUE(temp.folder) << temp.failure->text();

    // The error code keeps a refused rename from throwing; a set value means that the folder is
    // still at TEMP.
    std::error_code moved;
    fs::rename(map / "TEMP", map / "TEMP.aside", moved);
    if (moved) {
        EXPECT_TRUE(fs::is_directory(map / "TEMP"));
    } else {
        plantFolderLink(elsewhere.path(), map / "TEMP");
    }
    // Opened after the swap and through the held folder, not through the path. Looking up TEMP in
    // the map folder again would follow the link and put x.zip in the other folder.
    Expected<platform::File> file = temp.folder->openFile("x.zip", platform::OpenMode::createTruncateReadWrite,
                                                          platform::FileSharing::readersAndWriters);
    ASSERT_TRUE(file) << file.failure().text();
    ASSERT_FALSE(file->writeAll("archive"));
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    // The folder that was checked is at TEMP.aside if the rename went through and still at TEMP if
    // it was refused; the archive must be there in both cases.
    EXPECT_EQ(readTextFile((moved ? map / "TEMP" : map / "TEMP.aside") + "/x.zip"), "archive");
}

TEST(HeldFolder, OpensNoFileThroughALinkAtItsName) {
    if (!systemMakesLinks()) GTEST_SKIP() << "this system makes no symbolic links here";
    TempFolder map;
    TempFolder elsewhere;
    writeTextFile(elsewhere / "victim", "mine");
    plantFileLink(elsewhere / "victim", map / "today.log");
    const platform::HeldFolder held = heldAt(map.path());
    // One mode that reads, one that appends and one that truncates: the refusal must come before
    // the open has any effect, since truncating through the link would empty the victim.
    for (const platform::OpenMode mode : {platform::OpenMode::readOnly, platform::OpenMode::appendReadWrite,
                                          platform::OpenMode::createTruncateReadWrite}) {
        const Expected<platform::File> file =
            held.openFile("today.log", mode, platform::FileSharing::readersAndWriters);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.failure().text(), "open " + map / "today.log" + ": a link, not followed");
    }
    EXPECT_EQ(readTextFile(elsewhere / "victim"), "mine");
}

TEST(HeldFolder, MakesAFolderOnlyWhereNothingIsAndOwnerOnlyWhenAsked) {
    TempFolder map;
    const platform::HeldFolder held = heldAt(map.path());
    ASSERT_FALSE(held.makeChild("TEMP", 0700));
    // The bits are compared with what this system reports for 0700, as not every file system shows
    // the mode it was given.
    EXPECT_EQ(static_cast<unsigned>(fs::status(map / "TEMP").permissions()), reportedFolderPermissions(0700));
    // A second call for the same name must fail even though a folder is there: reporting success
    // would let a folder that someone else made pass as newly made.
    const MaybeFailure again = held.makeChild("TEMP", 0700);
    ASSERT_TRUE(again);
    // rfind from position 0 matches only at the start, so this pins the operation and the path and
    // leaves the system's own wording open.
    EXPECT_EQ(again->text().rfind("mkdir " + map / "TEMP" + ": ", 0), 0u) << again->text();
}

TEST(HeldFolder, RenamesAChildAsideNeverOverAnother) {
    TempFolder map;
    fs::create_directory(map / "TEMP");
    fs::create_directory(map / "TAKEN");
    const platform::HeldFolder held = heldAt(map.path());
    // TAKEN is an empty folder, which a plain POSIX rename would replace without an error, so an
    // ordinary rename is not enough here.
    const MaybeFailure refused = held.renameChild("TEMP", "TAKEN");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text().rfind("rename " + map / "TEMP" + " " + map / "TAKEN" + ": ", 0), 0u) << refused->text();
    EXPECT_FALSE(held.renameChild("TEMP", "TEMP.aside"));
    EXPECT_TRUE(fs::is_directory(map / "TEMP.aside"));
    EXPECT_FALSE(fs::exists(map / "TEMP"));
}

TEST(HeldFolder, TellsAFolderOfTheInstallersOwnFromAnotherAccountsOrOneOthersMayWrite) {
    TempFolder map;
    const platform::HeldFolder held = heldAt(map.path());
    ASSERT_FALSE(held.makeChild("OWN", 0700));
    EXPECT_FALSE(held.openChild("OWN").folder->checkOwnedByInstaller());

    // Skipped where both modes are reported alike, since opening the folder to others could then
    // not be seen in its permissions.
    if (reportedFolderPermissions(0777) != reportedFolderPermissions(0700)) {
        ASSERT_FALSE(held.makeChild("SHARED", 0700));
        fs::permissions(map / "SHARED", fs::perms(0777));
        const MaybeFailure shared = held.openChild("SHARED").folder->checkOwnedByInstaller();
        ASSERT_TRUE(shared);
        EXPECT_EQ(shared->text(), map / "SHARED" + " may be written by other accounts");
    }
    if (otherAccountAvailable()) {
        ASSERT_FALSE(held.makeChild("THEIRS", 0700));
        giveToOtherAccount(map / "THEIRS");
        const MaybeFailure theirs = held.openChild("THEIRS").folder->checkOwnedByInstaller();
        ASSERT_TRUE(theirs);
        EXPECT_EQ(theirs->text(), map / "THEIRS" + " belongs to another account (" + otherAccountName() + ")");
    }
}

// The partial archive gets its final name while open, replacing an earlier archive, and
// is read through the same handle afterwards; a file that took its name meanwhile is
// never renamed (on Windows nothing can take it while it is open).
TEST(HeldFolder, RenamesAnOpenFileOnlyWhileItsNameIsStillIt) {
    TempFolder temp;
    writeTextFile(temp / "x.zip", "earlier");
    const platform::HeldFolder held = heldAt(temp.path());
    const auto heldForRenaming = [&held](const std::string& name) {
        return held.openFile(name, platform::OpenMode::createTruncateReadWrite, platform::FileSharing::readersOnly);
    };
    Expected<platform::File> file = heldForRenaming("x.zip.tmp");
    ASSERT_TRUE(file) << file.failure().text();
    ASSERT_FALSE(file->writeAll("new"));
    ASSERT_FALSE(held.renameOpenFile(*file, "x.zip.tmp", "x.zip"));
    EXPECT_EQ(file->path(), temp / "x.zip");
    // Reads from offset 0 through the handle that has just written, now under the new name.
    EXPECT_EQ(readWhole(*file), "new");
    ASSERT_FALSE(file->close());
    EXPECT_EQ(readTextFile(temp / "x.zip"), "new");
    EXPECT_FALSE(fs::exists(temp / "x.zip.tmp"));

    Expected<platform::File> second = heldForRenaming("y.zip.tmp");
    ASSERT_TRUE(second) << second.failure().text();
    writeTextFile(temp / "planted", "planted");
    std::error_code swapped;
    // Puts another file at the name while the first is still open. Where the system refuses,
    // y.zip.tmp is still the open file and its rename must succeed; where it allows it, the rename
    // must be refused and leave no y.zip.
    fs::rename(temp / "planted", temp / "y.zip.tmp", swapped);
    const MaybeFailure renamed = held.renameOpenFile(*second, "y.zip.tmp", "y.zip");
    if (swapped) {
        EXPECT_FALSE(renamed) << renamed->text();
        return;
    }
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->text(), "rename " + temp / "y.zip.tmp" + ": no longer the file that was written");
    EXPECT_FALSE(fs::exists(temp / "y.zip"));
}

}  // namespace
