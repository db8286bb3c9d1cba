// The checks made before the current dataset folder is deleted: the blob's checksum as
// read from its header, the local archive compared with it, and the room for the dataset.
#include "installer/archive_proof.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/base64.h"
#include "support/log_capture.h"
#include "support/other_account.h"
#include "support/planted_links.h"
#include "support/temp_folder.h"

namespace {

// The published MD5 test vector: MD5("abc").
constexpr const char* md5OfAbcText = "kAFQmDzST7DWlj99KOF/cg==";

platform::Md5Digest md5OfAbc() {
    platform::Md5Digest digest{};
    const std::vector<std::uint8_t> bytes = *base64Decode(md5OfAbcText);
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

ZipListing listingOf(std::initializer_list<std::uint64_t> sizes) {
    ZipListing listing;
    for (std::uint64_t size : sizes) {
        ZipEntryInfo info;
        info.uncompressedSize = size;
        listing.add(info, "BDATASET/entry");
    }
    return listing;
}

TEST(BlobMd5, TakesOnlyBase64OfSixteenBytesAndLogsOnceWhenThereIsNone) {
    struct Case {
        std::optional<std::string> header;
        bool verifiable;
        std::string logged;  // empty: nothing
    };
    const std::string malformed = "Archive not verified: the blob's Content-MD5 is not base64 of an MD5 (\"";
    for (const Case& c : {
             Case{md5OfAbcText, true, ""},
             Case{std::nullopt, false, "Archive not verified: the blob has no Content-MD5\r\n"},
             Case{"", false, malformed + "\")\r\n"},
             Case{"kAFQmDzST7DWlj99KOF/cg", false, malformed + "kAFQmDzST7DWlj99KOF/cg\")\r\n"},
             Case{"AAAA", false, malformed + "AAAA\")\r\n"},  // three bytes
             Case{"kAFQmDzST7DWlj99KOF/cgAA", false, malformed + "kAFQmDzST7DWlj99KOF/cgAA\")\r\n"},
             Case{"\x1b[2J\r\n2026/01/01 00:00:00 Install Complete", false,
                  malformed + "\\x1b[2J\\r\\n2026/01/01 00:00:00 Install Complete\")\r\n"},
             Case{std::string(200, 'A'), false, malformed + std::string(64, 'A') + "\")\r\n"},
         }) {
        SCOPED_TRACE(c.header.value_or("(none)"));
        LogCapture log;
        const std::optional<platform::Md5Digest> digest = blobMd5(c.header);
        EXPECT_EQ(digest.has_value(), c.verifiable);
        if (c.verifiable) {
            EXPECT_EQ(*digest, md5OfAbc());
        }
        EXPECT_EQ(log.messages(), c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
    }
}

TEST(CompareLocalArchive, LogsWhetherTheLocalArchiveIsTheBlobsCurrentVersion) {
    TempFolder folder;
    writeTextFile(folder / "same.zip", "abc");
    writeTextFile(folder / "other.zip", "abd");
    struct Case {
        std::string path;
        std::string logged;
    };
    for (const Case& c : {
             Case{folder / "same.zip",
                  "Local archive verified: its MD5 matches the blob's Content-MD5 kAFQmDzST7DWlj99KOF/cg==\r\n"},
             Case{folder / "other.zip",
                  "Local archive is not the blob's current version: the blob's Content-MD5 is "
                  "kAFQmDzST7DWlj99KOF/cg==, the local archive's MD5 is SRHlFuWqIdMnUS4Mixl2Fg==; installing the "
                  "local archive\r\n"},
         }) {
        LogCapture log;
        Expected<platform::File> archive = openLocalArchive(c.path);
        ASSERT_TRUE(archive) << archive.failure().text();
        compareLocalArchive(*archive, md5OfAbc());
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.logged});
    }
}

// The local archive is opened once, never through a link: a link planted in a shared
// working folder could otherwise hand the install a file its planter cannot read.
TEST(OpenLocalArchive, RefusesALinkAFolderAndNothing) {
    TempFolder folder;
    writeTextFile(folder / "secret", "abc");
    std::filesystem::create_directory(folder / "folder.zip");
    struct Case {
        std::string path;
        std::string failure;
    };
    std::vector<Case> cases = {
        Case{folder / "folder.zip", "open " + folder / "folder.zip" + ": "},
        Case{folder / "missing.zip", "open " + folder / "missing.zip" + ": "},
    };
    if (systemMakesLinks()) {
        plantFileLink(folder / "secret", folder / "linked.zip");
        cases.push_back(Case{folder / "linked.zip", "open " + folder / "linked.zip" + ": a link, not followed"});
    }
    for (const Case& c : cases) {
        LogCapture log;
        const Expected<platform::File> archive = openLocalArchive(c.path);
        ASSERT_FALSE(archive) << c.path;
        EXPECT_EQ(archive.failure().text().rfind(c.failure, 0), 0u) << archive.failure().text();
        EXPECT_TRUE(log.messages().empty());
    }
}

TEST(OpenLocalArchive, SaysWhoOwnsAnArchiveThatIsNotTheInstallersNorAnAdministrators) {
    if (!otherAccountAvailable()) GTEST_SKIP() << "no other account to give the archive to (that takes the superuser)";
    TempFolder folder;
    writeTextFile(folder / "theirs.zip", "abc");
    giveToOtherAccount(folder / "theirs.zip");
    LogCapture log;
    const Expected<platform::File> archive = openLocalArchive(folder / "theirs.zip");
    ASSERT_TRUE(archive) << archive.failure().text();
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Local archive belongs to " + otherAccountName() +
                                                       ", neither the installer's account nor an administrator\r\n"});
}

TEST(CheckRoomForDataset, RefusesADatasetLargerThanTheVolumeWithBothFiguresInMebibytes) {
    TempFolder folder;
    LogCapture log;
    // Two entries that overflow a 64-bit sum count as the largest size, never as a small one.
    for (const ZipListing& listing : {listingOf({std::uint64_t{1} << 52, 1}), listingOf({~std::uint64_t{0}, 2})}) {
        const MaybeFailure failure = checkRoomForDataset(listing, folder.path(), folder / "BDATASET");
        ASSERT_TRUE(failure);
        const std::string prefix = "not enough disk space for the new dataset: it needs ";
        EXPECT_EQ(failure->text().rfind(prefix, 0), 0u) << failure->text();
        EXPECT_TRUE(failure->text().ends_with(" MiB would be free")) << failure->text();
    }
    const MaybeFailure justOver = checkRoomForDataset(listingOf({std::uint64_t{1} << 52, 1}), folder.path(),
                                                      folder / "BDATASET");
    EXPECT_NE(justOver->text().find("it needs 4294967297 MiB, "), std::string::npos) << justOver->text();
    EXPECT_TRUE(log.messages().empty());
}

TEST(CheckRoomForDataset, ADatasetThatFitsIsLoggedAndAVolumeThatCannotBeAskedIsNoFailure) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "BDATASET");
    writeTextFile(folder / "BDATASET/streets.map", std::string(4096, 'x'));
    {
        LogCapture log;
        EXPECT_FALSE(checkRoomForDataset(listingOf({1024 * 1024, 1}), folder.path(), folder / "BDATASET"));
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0].rfind("Disk space checked: the new dataset needs 2 MiB, ", 0), 0u)
            << log.messages()[0];
    }
    LogCapture log;
    const std::string missing = folder / "missing";
    EXPECT_FALSE(checkRoomForDataset(listingOf({1}), missing, missing + "/BDATASET"));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("Disk space not checked: ", 0), 0u) << log.messages()[0];
}

}  // namespace
