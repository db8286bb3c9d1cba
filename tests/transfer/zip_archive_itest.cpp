/*
 * Builds small archives with the test zip writer, opens them with ZipArchive, and compares the
 * listing and the entries' bytes with what was written. Faults are put in through the fields of a
 * writer entry or by patching the finished bytes at the offsets the zip format gives its records.
 * Some faults must show when the archive is opened, others only while an entry is read, so the
 * tests read through one helper that passes such a failure on.
 */
#include "transfer/zip_archive.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/system_texts.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"

namespace {

// Reads an entry's whole data, or the failure that stopped it.
Expected<std::string> readEntry(ZipArchive& archive, const ZipEntry& entry) {
    Expected<std::unique_ptr<ByteReader>> data = archive.openEntry(entry);
    if (!data) return data.failure();
    std::string content;
    char buffer[4096];
    for (;;) {
        Expected<std::size_t> got = (*data)->read(buffer);
        if (!got) return got.failure();
        // Reading goes on until a read gives zero bytes, not until the listed size is reached, so
        // that a failure reported only at the end, such as a wrong checksum, is still met.
        if (*got == 0) break;
        content.append(buffer, *got);
    }
    (*data)->close();
    return content;
}

std::string mixedData(std::size_t size) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string data;
    data.reserve(size);
    while (data.size() < size) {
        // Runs of text with random bytes between them, so deflate has work of both kinds.
        data += "road segment " + std::to_string(data.size());
        data += static_cast<char>(random());
    }
    // The last run may overshoot and is cut here. For size 20, the first turn adds 15 bytes and
    // the second 16, and the 31 bytes are cut to 20.
    data.resize(size);
    return data;
}

class ZipArchiveTest : public ::testing::Test {
protected:
    // Must stay declared before the path, whose initializer uses it.
    TempFolder folder;
    std::string path = folder / "a.zip";
};

TEST_F(ZipArchiveTest, ListsTheCentralDirectoryInOrderAndStreamsEachEntry) {
    ZipWriterEntry stored = dosFile("BCP/INDEX_ALL.sql", "select 1;", 0x21);
    stored.method = 0;
    // The size is 768 buffers of 4096 bytes and 17 bytes more, so the data does not end on a
    // buffer boundary.
    ZipWriterEntry big = unixFile("BDATASET/roads.shp", mixedData(3 * 1024 * 1024 + 17), 0640);
    big.extra = extendedTimestampField(1, 1'500'000'000);
    writeZip(path, {unixFolder("BDATASET/"), stored, big, unixFile("empty", "")});

    Expected<ZipArchive> archive = ZipArchive::open(path);
    ASSERT_TRUE(archive) << archive.failure().text();
    const ZipListing& entries = archive->entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "BDATASET/");
    EXPECT_EQ(entries[1].name, "BCP/INDEX_ALL.sql");
    EXPECT_EQ(entries[1].creatingSystem(), 0);
    EXPECT_EQ(entries[1].externalAttributes, 0x21u);
    EXPECT_EQ(entries[2].creatingSystem(), 3);
    // Unix creators keep the file mode in the upper 16 bits: 0100000 for a regular file, plus the
    // permissions 0640.
    EXPECT_EQ(entries[2].externalAttributes >> 16, 0100640u);
    // Without a timestamp field the DOS date and time count, read as UTC; the next entry has the
    // field, and there it takes precedence.
    EXPECT_EQ(entries[1].modified, dosTimeAsUtc(stored.dosDate, stored.dosTime));
    EXPECT_EQ(entries[2].modified, std::chrono::system_clock::time_point(std::chrono::seconds(1'500'000'000)));

    EXPECT_EQ(*readEntry(*archive, entries[0]), "");
    EXPECT_EQ(*readEntry(*archive, entries[1]), "select 1;");
    EXPECT_EQ(*readEntry(*archive, entries[2]), big.data);
    EXPECT_EQ(*readEntry(*archive, entries[3]), "");
}

TEST_F(ZipArchiveTest, ReadsZip64EndRecordAndSizes) {
    ZipWriterEntry first = unixFile("a.txt", "alpha");
    first.zip64Sizes = true;
    ZipWriterEntry second = unixFile("b.txt", mixedData(100000));
    second.zip64Sizes = true;
    second.method = 0;
    writeZip(path, {first, second}, /*zip64End=*/true);

    Expected<ZipArchive> archive = ZipArchive::open(path);
    ASSERT_TRUE(archive) << archive.failure().text();
    ASSERT_EQ(archive->entries().size(), 2u);
    EXPECT_EQ(*readEntry(*archive, archive->entries()[0]), "alpha");
    EXPECT_EQ(*readEntry(*archive, archive->entries()[1]), second.data);
}

TEST_F(ZipArchiveTest, FindsTheEndRecordBehindAnArchiveComment) {
    const std::string comment = "GIS dataset, built nightly";
    std::string bytes = buildZip({unixFile("a.txt", "alpha")});
    // The last two bytes of an end record without a comment are the comment's length, here set
    // from 0 to 26. The record then begins 48 bytes before the end of the file instead of 22, so
    // the reader has to search for it.
    bytes.replace(bytes.size() - 2, 2, littleEndian(comment.size(), 2));
    writeTextFile(path, bytes + comment);
    Expected<ZipArchive> archive = ZipArchive::open(path);
    ASSERT_TRUE(archive) << archive.failure().text();
    ASSERT_EQ(archive->entries().size(), 1u);
    EXPECT_EQ(*readEntry(*archive, archive->entries()[0]), "alpha");
}

TEST_F(ZipArchiveTest, EmptyArchiveHasNoEntries) {
    writeZip(path, {});
    Expected<ZipArchive> archive = ZipArchive::open(path);
    ASSERT_TRUE(archive) << archive.failure().text();
    EXPECT_TRUE(archive->entries().empty());
}

ZipWriterEntry withBadCrc(std::uint16_t method) {
    // Long enough to take at least 49 reads of 4096 bytes, so much of the data has been handed out
    // before the checksum can be judged.
    ZipWriterEntry entry = unixFile("x.bin", mixedData(200000));
    entry.method = method;
    entry.badCrc = true;
    return entry;
}

TEST_F(ZipArchiveTest, AWrongChecksumFailsAtTheEndOfTheEntry) {
    for (std::uint16_t method : {zipStoredMethod, zipDeflateMethod}) {
        writeZip(path, {withBadCrc(method)});
        Expected<ZipArchive> archive = ZipArchive::open(path);
        ASSERT_TRUE(archive) << archive.failure().text();
        Expected<std::string> content = readEntry(*archive, archive->entries()[0]);
        // The helper drops what it has gathered when a read fails, so the damaged content does not
        // come back with the failure.
        ASSERT_FALSE(content) << "method " << method;
        EXPECT_EQ(content.failure().text(), "zip: checksum error");
    }
}

TEST_F(ZipArchiveTest, ArchivesThatCannotBeOpenedFailClearly) {
    struct Case {
        const char* what;
        std::string path;
        const char* failureText;
    };
    writeTextFile(folder / "not.zip", "this is plain text, no archive at all");
    writeTextFile(folder / "empty.zip", "");
    // The end record is 22 bytes long, so six bytes before the end is its byte 16, the lowest of
    // the directory offset. In an archive this small the offset becomes 127.
    std::string badDirectory = buildZip({unixFile("a", "b")});
    badDirectory[badDirectory.size() - 6] = '\x7f';  // central directory offset far past the end
    writeTextFile(folder / "bad-directory.zip", badDirectory);
    // The end record holds the entry count twice, for this disk and in total. Both are changed so
    // that they still agree and only the lack of room is wrong: 80 directory records need at least
    // 80 * 46 = 3680 bytes.
    std::string tooMany = buildZip({unixFile("a", "b")});
    tooMany[tooMany.size() - 12] = '\x50';  // 80 entries in one record's room
    tooMany[tooMany.size() - 14] = '\x50';
    writeTextFile(folder / "too-many.zip", tooMany);

    // These strings must outlive the loop, since the cases keep only pointers into them.
    const std::string noSuchFile = systemText(SystemError::noSuchFile);
    const std::string isAFolder = systemText(SystemError::isAFolder);
    for (const Case& c :
         {Case{"missing", folder / "missing.zip", noSuchFile.c_str()}, Case{"folder", folder.path(), isAFolder.c_str()},
          Case{"plain text", folder / "not.zip", "no end of central directory"},
          Case{"empty file", folder / "empty.zip", "too short"},
          Case{"directory outside", folder / "bad-directory.zip", "central directory outside"},
          Case{"entry count", folder / "too-many.zip", "more entries"}}) {
        Expected<ZipArchive> archive = ZipArchive::open(c.path);
        ASSERT_FALSE(archive) << c.what;
        EXPECT_NE(archive.failure().text().find(c.failureText), std::string::npos)
            << c.what << ": " << archive.failure().text();
    }
}

// An archive that could not be extracted whole is refused when it is opened, before
// anything has been deleted for it.
TEST_F(ZipArchiveTest, ArchivesWhoseEntriesCannotAllBeExtractedAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* failureText;
    };
    // A readable entry stands before this one in its archive, so checking the first entry alone
    // would not be enough to refuse it.
    ZipWriterEntry unsupported = unixFile("BCP/b.bcp", "data");
    unsupported.method = 12;
    ZipWriterEntry encrypted = unixFile("BCP/c.bcp", "data");
    // Bit 0 of the flags marks an entry as encrypted.
    encrypted.flags = 1;
    // A few bytes that unpack into a large file, named over and over by the directory.
    std::vector<ZipWriterEntry> bomb = {unixFile("big.dat", std::string(64 * 1024, 'z'))};
    for (int i = 0; i < 200; ++i) {
        ZipWriterEntry copy = unixFile("copy" + std::to_string(i) + ".dat", "");
        // The directory record points at the local record of entry 0. Unpacked under each of the
        // 201 names, its 64 KiB would become about 12.6 MiB.
        copy.sharesRecordOf = 0;
        bomb.push_back(copy);
    }
    ZipWriterEntry stored = unixFile("a.txt", "alpha");
    // Stored data is the five bytes of the text themselves, a size the first patch below counts
    // on.
    stored.method = zipStoredMethod;
    std::string intoDirectory = buildZip({stored});
    // Offset 20 of a directory record is the compressed size. Raised from 5 to 15, it makes the
    // data run on into the directory behind it.
    intoDirectory.replace(intoDirectory.find("PK\x01\x02") + 20, 4, littleEndian(5 + 10, 4));
    std::string badLocalHeader = buildZip({stored, unixFile("b.txt", "beta")});
    // Searching from byte 4 skips the first entry's signature at byte 0 and finds that of b.txt,
    // whose third byte is then overwritten.
    badLocalHeader[badLocalHeader.find("PK\x03\x04", 4) + 2] = 'X';
    std::string headerOutside = buildZip({stored});
    // Offset 42 of a directory record is the position of the local header, moved here to 1048576,
    // far beyond this tiny archive.
    headerOutside.replace(headerOutside.find("PK\x01\x02") + 42, 4, littleEndian(1 << 20, 4));

    for (const Case& c :
         {Case{"unsupported method", buildZip({unixFile("a", "a"), unsupported}),
               "unsupported compression method 12 of entry BCP/b.bcp"},
          Case{"encrypted entry", buildZip({encrypted}), "entry BCP/c.bcp is encrypted"},
          Case{"entries sharing one local record", buildZip(bomb), "entries big.dat and copy0.dat overlap"},
          Case{"data running into the directory", intoDirectory, "entry a.txt overlaps the central directory"},
          Case{"damaged local header", badLocalHeader, "bad local header for entry b.txt"},
          Case{"local header outside", headerOutside, "data of entry a.txt lies outside the archive"}}) {
        writeTextFile(path, c.bytes);
        Expected<ZipArchive> archive = ZipArchive::open(path);
        ASSERT_FALSE(archive) << c.what;
        EXPECT_NE(archive.failure().text().find(c.failureText), std::string::npos)
            << c.what << ": " << archive.failure().text();
    }
}

// Every prefix of an archive, and every single-byte change of it, must fail or read
// without crashing, hanging or reading out of bounds (the sanitizers watch).
class DamagedArchiveTest : public ZipArchiveTest {
protected:
    // Kept in directory order, because the checks below compare by index. It must also stay
    // declared before the built archive, whose initializer uses it.
    const std::vector<ZipWriterEntry> written = {unixFolder("d/"), unixFile("d/a.txt", mixedData(3000)),
                                                 dosFile("d/b.sql", "select 1;")};
    const std::string whole = buildZip(written);

    // What each entry of `bytes` reads, in directory order: its data, or nothing where
    // reading it failed. No entries when the archive is refused.
    std::vector<std::optional<std::string>> readEntries(const std::string& bytes) {
        writeTextFile(path, bytes);
        Expected<ZipArchive> archive = ZipArchive::open(path);
        std::vector<std::optional<std::string>> read;
        if (!archive) return read;
        for (const ZipEntry& entry : archive->entries()) {
            Expected<std::string> data = readEntry(*archive, entry);
            // A failed entry leaves an empty place instead of ending the loop, so the entries
            // after it keep their index.
            read.push_back(data ? std::optional(*data) : std::nullopt);
        }
        return read;
    }

    // True when every entry read back as it was written.
    bool readsWhole(const std::string& bytes) {
        const std::vector<std::optional<std::string>> read = readEntries(bytes);
        // A refused archive gives an empty list and is caught here; the check also keeps the index
        // below within both lists.
        if (read.size() != written.size()) return false;
        for (std::size_t i = 0; i < read.size(); ++i) {
            // An empty optional equals no string, so a failed read counts as a difference even for
            // the folder, whose data is empty.
            if (read[i] != written[i].data) return false;
        }
        return true;
    }
};

TEST_F(DamagedArchiveTest, TruncatedArchivesFail) {
    // Without this, a reader that failed on the intact archive too would pass the whole loop.
    ASSERT_TRUE(readsWhole(whole));
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(readsWhole(whole.substr(0, size))) << "truncated to " << size;
    }
}

// A changed byte may land where the reader does not look (a time, an attribute), but an
// entry that reads without failure reads what was written: the change of a data byte, a
// size or a checksum is caught, never handed on.
TEST_F(DamagedArchiveTest, ChangedBytesNeverCrashNorChangeWhatAnEntryReads) {
    for (std::size_t at = 0; at < whole.size(); ++at) {
        std::string damaged = whole;
        // Flipping all eight bits changes the byte whatever it was: 0x50 becomes 0xaf.
        damaged[at] = static_cast<char>(damaged[at] ^ 0xff);
        const std::vector<std::optional<std::string>> read = readEntries(damaged);
        // Fewer entries, or none, are an accepted outcome of the damage; more would index past the
        // written ones below.
        ASSERT_LE(read.size(), written.size()) << "byte " << at << " changed";
        for (std::size_t i = 0; i < read.size(); ++i) {
            if (read[i]) {
                EXPECT_EQ(*read[i], written[i].data) << "byte " << at << " changed, entry " << i;
            }
        }
    }
}

}  // namespace
