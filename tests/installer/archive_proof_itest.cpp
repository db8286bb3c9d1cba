// The checks made before the current dataset folder is deleted: the blob's checksum as
// read from its header, the local archive compared with it, and the room for the dataset.
#include "installer/archive_proof.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/base64.h"
#include "installer/dataset_removal.h"
#include "support/log_capture.h"
#include "support/other_account.h"
#include "support/planted_links.h"
#include "support/small_volume.h"
#include "support/temp_folder.h"

namespace {

// The published MD5 test vector: MD5("abc").
constexpr const char* md5OfAbcText = "kAFQmDzST7DWlj99KOF/cg==";

// The decoded vector must hold exactly the digest's sixteen bytes, because the copy into the
// fixed-size array has no bound of its own.
platform::Md5Digest md5OfAbc() {
    platform::Md5Digest digest{};
    const std::vector<std::uint8_t> bytes = *base64Decode(md5OfAbcText);
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

// Builds a listing with one entry for each size. The entries share one name, so this suits checks
// that add up sizes and not checks that look at paths.
ZipListing listingOf(std::initializer_list<std::uint64_t> sizes) {
    ZipListing listing;
    for (std::uint64_t size : sizes) {
        ZipEntryInfo info;
        info.uncompressedSize = size;
        listing.add(info, "BDATASET/entry");
    }
    return listing;
}

// A checksum is accepted when at least one header is present, the headers agree and the value
// decodes to sixteen bytes. The two near misses differ from the good value in length alone:
// without its padding it is not accepted as base64, and with "AA" in place of the padding its 24
// characters decode to 18 bytes.
TEST(BlobMd5, TakesOnlyOneBase64OfSixteenBytesAndLogsOnceWhenThereIsNone) {
    struct Case {
        std::vector<std::string> header;  // each Content-MD5 header
        bool verifiable;
        std::string logged;  // empty: nothing
    };
    // Ends at the opening quote, so that a case can append the value as the log should show it.
    // Control characters are expected as escapes, which keeps a header with a line break from
    // starting a log line of its own, and a value of 200 characters is expected cut to its first
    // 64.
    const std::string malformed = "Archive not verified: the blob's Content-MD5 is not base64 of an MD5 (\"";
    for (const Case& c : {
             Case{{md5OfAbcText}, true, ""},
             Case{{md5OfAbcText, md5OfAbcText}, true, ""},  // repeats that agree
             Case{{md5OfAbcText, md5OfAbcText, "AAAAAAAAAAAAAAAAAAAAAA=="},
                  false,
                  "Archive not verified: the blob's Content-MD5 headers differ (\"" + std::string(md5OfAbcText) +
                      "\", \"AAAAAAAAAAAAAAAAAAAAAA==\")\r\n"},
             Case{{}, false, "Archive not verified: the blob has no Content-MD5\r\n"},
             Case{{""}, false, malformed + "\")\r\n"},
             Case{{"kAFQmDzST7DWlj99KOF/cg"}, false, malformed + "kAFQmDzST7DWlj99KOF/cg\")\r\n"},
             Case{{"AAAA"}, false, malformed + "AAAA\")\r\n"},  // three bytes
             Case{{"kAFQmDzST7DWlj99KOF/cgAA"}, false, malformed + "kAFQmDzST7DWlj99KOF/cgAA\")\r\n"},
             Case{{"\x1b[2J\r\n2026/01/01 00:00:00 Install Complete"},
                  false,
                  malformed + "\\x1b[2J\\r\\n2026/01/01 00:00:00 Install Complete\")\r\n"},
             Case{{std::string(200, 'A')}, false, malformed + std::string(64, 'A') + "\")\r\n"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.header));
        LogCapture log;
        const std::optional<platform::Md5Digest> digest = blobMd5(c.header);
        EXPECT_EQ(digest.has_value(), c.verifiable);
        if (c.verifiable) {
            EXPECT_EQ(*digest, md5OfAbc());
        }
        // Comparing the whole list also proves that nothing is logged for a usable checksum and
        // that a bad one is logged once.
        EXPECT_EQ(log.messages(), c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
    }
}

// A mismatch is no failure: compareLocalArchive only logs which of the two cases holds, and the
// text says that the local archive is installed all the same. The two files have the same length
// and differ in their last byte, so the size could not tell them apart.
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
        // Capturing starts before the archive is opened, so the single expected message also shows
        // that opening an ordinary file of the installer's own logs nothing.
        LogCapture log;
        Expected<platform::File> archive = openLocalArchive(c.path);
        ASSERT_TRUE(archive) << archive.failure().text();
        // The comparison reads the file that is already open and not the path again, so the bytes
        // compared belong to the same file that openLocalArchive accepted.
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
    // For the folder and the missing file the expected text stops after the colon, since the
    // reason that follows is the system's own wording.
    std::vector<Case> cases = {
        Case{folder / "folder.zip", "open " + folder / "folder.zip" + ": "},
        Case{folder / "missing.zip", "open " + folder / "missing.zip" + ": "},
    };
    // Some systems or accounts cannot create links; the other two cases still run there. The link
    // points to a readable file, so a refusal can only come from its being a link.
    if (systemMakesLinks()) {
        plantFileLink(folder / "secret", folder / "linked.zip");
        cases.push_back(Case{folder / "linked.zip", "open " + folder / "linked.zip" + ": a link, not followed"});
    }
    for (const Case& c : cases) {
        LogCapture log;
        const Expected<platform::File> archive = openLocalArchive(c.path);
        ASSERT_FALSE(archive) << c.path;
        EXPECT_EQ(archive.failure().text().rfind(c.failure, 0), 0u) << archive.failure().text();
        // The refusal is reported through the returned failure alone; a log line here as well
        // would tell the user twice.
        EXPECT_TRUE(log.messages().empty());
    }
}

// A foreign owner does not stop the install: the archive opens, and the owner's name goes to the
// log as a notice.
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

// `count` entries named below the dataset folder: files of `size` bytes, or folders.
ZipListing listingOfMany(std::size_t count, std::uint64_t size, bool folders = false) {
    ZipListing listing;
    for (std::size_t i = 0; i < count; ++i) {
        ZipEntryInfo info;
        info.uncompressedSize = folders ? 0 : size;
        listing.add(info, "BDATASET/" + std::to_string(i) + (folders ? "/" : ".txt"));
    }
    return listing;
}

// Calls the overload that takes the volume's figures directly, which makes the sums exact and
// independent of the machine. The need is each file rounded up to whole blocks, plus a block for
// each folder; the room is what is free now plus what the old dataset gives back.
TEST(CheckRoomForDataset, CountsWholeBlocksAndFilesAgainstTheRoomTheOldDatasetLeaves) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    // 2^52 bytes are 4294967296 MiB, so the one byte of the second entry must push the rounded
    // need to 4294967297 MiB.
    const std::uint64_t huge = std::uint64_t{1} << 52;
    struct Case {
        const char* what;
        ZipListing entries;
        // Free bytes, block size and free inodes. Empty braces for the inodes mean that the volume
        // gives no such number; files are then not checked and the log line leaves them out.
        platform::VolumeRoom room;
        // Starts with the bytes and the number of files and folders that removing the old dataset
        // gives back.
        platform::FolderSize freed;
        std::string failure;  // empty: it fits, and the log says so
        std::string logged;
    };
    // Needs are shown in MiB, rounded up. 30000 files of 100 bytes take 30000 blocks of 4096
    // bytes, or 117.2 MiB, shown as 118; with blocks of one byte they take 2.9, shown as 3. 257
    // folders need one block more than 1 MiB holds. An exact fit passes: 1 MiB free plus 2 MiB
    // freed holds 3 MiB, and 10000 free inodes plus 5000 freed hold 15000 files.
    const Case cases[] = {
        {"small files round up to their blocks",
         listingOfMany(30000, 100),
         {56 * MiB, 4096, {}},
         {},
         "not enough disk space for the new dataset: it needs 118 MiB, 56 MiB would be free",
         ""},
        {"the same files in bytes",
         listingOfMany(30000, 100),
         {56 * MiB, 1, {}},
         {},
         "",
         "Disk space checked: the new dataset needs 3 MiB, 56 MiB will be free\r\n"},
        {"a folder takes a block",
         listingOfMany(257, 0, true),
         {MiB, 4096, {}},
         {},
         "not enough disk space for the new dataset: it needs 2 MiB, 1 MiB would be free",
         ""},
        {"an empty file takes none",
         listingOfMany(300, 0),
         {0, 4096, {}},
         {},
         "",
         "Disk space checked: the new dataset needs 0 MiB, 0 MiB will be free\r\n"},
        {"the old dataset's blocks come back",
         listingOfMany(3, MiB),
         {MiB, 4096, {}},
         {2 * MiB, 40, {}},
         "",
         "Disk space checked: the new dataset needs 3 MiB, 3 MiB will be free\r\n"},
        {"too many files for the inodes left",
         listingOfMany(30000, 100),
         {1024 * MiB, 4096, 10000},
         {0, 5000, {}},
         "not enough room for the new dataset's files: it has 30000 files and folders, the volume would take 15000 "
         "more",
         ""},
        {"as many files as inodes",
         listingOfMany(15000, 100),
         {1024 * MiB, 4096, 10000},
         {0, 5000, {}},
         "",
         "Disk space checked: the new dataset needs 59 MiB, 1024 MiB will be free; 15000 files and folders, room for "
         "15000\r\n"},
        // Sizes that overflow a 64-bit sum count as the largest, never as a small one.
        {"a sum past 2^64",
         listingOf({~std::uint64_t{0}, 2}),
         {MiB, 4096, {}},
         {},
         "not enough disk space for the new dataset: it needs 17592186044416 MiB, 1 MiB would be free",
         ""},
        {"a size just over 2^52 bytes",
         listingOf({huge, 1}),
         {MiB, 1, {}},
         {},
         "not enough disk space for the new dataset: it needs 4294967297 MiB, 1 MiB would be free",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // The two results exclude each other: a failure leaves the log empty, and a fit writes one
        // line with the figures.
        const MaybeFailure failure = checkRoomForDataset(c.entries, c.room, c.freed);
        EXPECT_EQ(failure ? failure->text() : "", c.failure);
        EXPECT_EQ(log.messages(), c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged});
    }
}

// Sets only the two paths that these tests rely on; the others keep their defaults.
MapPaths mapPathsIn(const std::string& map) {
    MapPaths paths;
    paths.target = map;
    paths.datasetFolder = map + "/BDATASET";
    return paths;
}

// Uses the overload that measures the volume and the old dataset itself, on a volume small enough
// for both limits to matter.
TEST(CheckRoomForDataset, OnASmallVolumeWhatAFailedRemovalLeftAsideCountsAsFreed) {
    TempFolder folder;
    const std::string map = folder / "MapData";
    std::filesystem::create_directories(map);
    // 256 KiB and 64 files and folders, the root folder included.
    SmallVolume volume(map, 256 * 1024, 64);
    if (!volume.mounted()) GTEST_SKIP() << volume.whyNot();
    const MapPaths paths = mapPathsIn(map);

    // 100 files of 100 bytes: 10 KB in bytes, but 100 blocks and 100 inodes.
    LogCapture log;
    const MaybeFailure smallFiles = checkRoomForDataset(listingOfMany(100, 100), paths);
    ASSERT_TRUE(smallFiles);
    // Blocks and inodes both run out here, and the common start of the two messages leaves open
    // which is reported.
    EXPECT_EQ(smallFiles->text().rfind("not enough ", 0), 0u) << smallFiles->text();

    // The old dataset, aside after a removal that failed, holds 40 of the inodes and 160
    // KiB; the new one, 50 files of 3 KiB, fits only once the old is gone.
    std::filesystem::create_directories(datasetAsidePath(paths));
    for (int i = 0; i < 39; ++i)
        writeTextFile(datasetAsidePath(paths) + "/" + std::to_string(i), std::string(4096, 'o'));
    EXPECT_FALSE(checkRoomForDataset(listingOfMany(50, 3000), paths));
    // The same capture covers both checks, so one message means that the refused listing logged
    // nothing.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("Disk space checked: the new dataset needs ", 0), 0u) << log.messages()[0];
}

// The check is a precaution: when the volume cannot be measured, here because the folder is
// missing, the install goes on and the log says that the space was not checked.
TEST(CheckRoomForDataset, ADatasetThatFitsIsLoggedAndAVolumeThatCannotBeAskedIsNoFailure) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "BDATASET");
    writeTextFile(folder / "BDATASET/streets.map", std::string(4096, 'x'));
    {
        LogCapture log;
        EXPECT_FALSE(checkRoomForDataset(listingOf({1024 * 1024, 1}), mapPathsIn(folder.path())));
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0].rfind("Disk space checked: the new dataset needs ", 0), 0u) << log.messages()[0];
    }
    LogCapture log;
    EXPECT_FALSE(checkRoomForDataset(listingOf({1}), mapPathsIn(folder / "missing")));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("Disk space not checked: ", 0), 0u) << log.messages()[0];
}

}  // namespace
