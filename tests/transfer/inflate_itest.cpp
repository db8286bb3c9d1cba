// One table of cases for every inflate back-end this build holds: each must read the
// same entries, and fail on the same damage, as the others.
#include "transfer/inflate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/temp_folder.h"
#include "support/zip_writer.h"
#include "transfer/zip_archive.h"

namespace {

// Text with random bytes between its runs, so that deflate has work of both kinds.
std::string mixedData(std::size_t size) {
    // The fixed seed, with a generator whose sequence the standard prescribes, gives the same data
    // on every run and platform, so a failing size or offset can be reproduced.
    std::mt19937 random(11);
    std::string data;
    while (data.size() < size) {
        data += "12345\tMAIN\tST\tRiverton\t-111.9" + std::to_string(data.size()) + "\r\n";
        data += static_cast<char>(random());
    }
    // The loop adds whole lines and overshoots, so the surplus is cut off. For size 0 the loop
    // does not run and the result is empty.
    data.resize(size);
    return data;
}

// Reads on until a round yields zero bytes, because a checksum over the whole content can be
// judged only after the last byte. On a failure the content gathered so far is dropped.
Expected<std::string> readAll(ByteReader& reader) {
    std::string content;
    char buffer[7000];  // not a power of two: rounds end anywhere in the stream
    for (;;) {
        Expected<std::size_t> got = reader.read(buffer);
        if (!got) return got.failure();
        if (*got == 0) return content;
        content.append(buffer, *got);
    }
}

struct EntryCase {
    const char* what;
    ZipWriterEntry entry;
    const char* failureText;  // empty when the entry reads back whole
};

// The entry name is fixed, and compressedFile relies on its length to find where the compressed
// data starts.
ZipWriterEntry fileWith(const std::string& data, std::uint16_t method, bool badCrc = false, bool zip64 = false) {
    ZipWriterEntry entry = unixFile("BCP/ADDRESS_POINT.bcp", data);
    entry.method = method;
    entry.badCrc = badCrc;
    entry.zip64Sizes = zip64;
    return entry;
}

// At 700000 bytes the first case takes at least 100 rounds of the 7000-byte buffer. The empty
// entry with a wrong CRC shows that the checksum is compared even when no data is read.
const EntryCase entryCases[] = {
    {"deflated", fileWith(mixedData(700000), zipDeflateMethod), ""},
    {"stored", fileWith(mixedData(300000), zipStoredMethod), ""},
    {"empty, deflated", fileWith("", zipDeflateMethod), ""},
    {"empty, stored", fileWith("", zipStoredMethod), ""},
    {"ZIP64 sizes, deflated", fileWith(mixedData(90000), zipDeflateMethod, false, true), ""},
    {"ZIP64 sizes, stored", fileWith(mixedData(90000), zipStoredMethod, false, true), ""},
    {"wrong CRC, deflated", fileWith(mixedData(200000), zipDeflateMethod, true), "zip: checksum error"},
    {"wrong CRC, stored", fileWith(mixedData(200000), zipStoredMethod, true), "zip: checksum error"},
    {"wrong CRC, empty", fileWith("", zipDeflateMethod, true), "zip: checksum error"},
};

class InflateBackendTest : public ::testing::TestWithParam<const InflateBackend*> {
protected:
    TempFolder folder;
    // Must stay below folder, as members are initialised in the order of their declaration and
    // this one uses it.
    std::string path = folder / "a.zip";
    const InflateBackend& backend = *GetParam();

    // Takes the full route of an archive on disk and returns a failure from opening, from starting
    // the entry or from reading in the same way. Only the first entry is read, and the archive
    // stays alive until its reader is gone.
    Expected<std::string> readEntryOf(const std::string& archiveBytes) {
        writeTextFile(path, archiveBytes);
        Expected<ZipArchive> archive = ZipArchive::open(path);
        if (!archive) return archive.failure();
        Expected<std::unique_ptr<ByteReader>> data = archive->openEntry(archive->entries()[0], backend);
        if (!data) return data.failure();
        return readAll(**data);
    }

    // The raw deflate stream of `data`, as the writer makes it, in a file of its own.
    std::string compressedFile(const std::string& data) {
        const std::string archive = buildZip({fileWith(data, zipDeflateMethod)});
        // A local header has 30 fixed bytes followed by the name, here 21 characters, so the
        // stream starts at offset 51. It ends where the signature of the central directory begins.
        const std::size_t start = 30 + std::string("BCP/ADDRESS_POINT.bcp").size();
        const std::size_t end = archive.find("PK\x01\x02");
        std::string compressed = archive.substr(start, end - start);
        writeTextFile(folder / "stream", compressed);
        return compressed;
    }

    // Goes to the back-end without ZipArchive, so no checksum is compared and a failure comes from
    // inflating alone. The range shows the reader just the first size bytes, which imitates a
    // truncated stream without rewriting the file.
    Expected<std::string> inflate(platform::File& file, std::uint64_t size) {
        Expected<std::unique_ptr<ByteReader>> reader = backend.makeReader(FileRange(file, 0, size));
        if (!reader) return reader.failure();
        return readAll(**reader);
    }
};

TEST_P(InflateBackendTest, ReadsEntriesAndFailsOnAWrongChecksum) {
    for (const EntryCase& c : entryCases) {
        Expected<std::string> content = readEntryOf(buildZip({c.entry}));
        if (*c.failureText == '\0') {
            ASSERT_TRUE(content) << c.what << ": " << content.failure().text();
            EXPECT_EQ(*content, c.entry.data) << c.what;
        } else {
            ASSERT_FALSE(content) << c.what;
            // The full text is compared, so back-ends may not word the same damage differently.
            EXPECT_EQ(content.failure().text(), c.failureText) << c.what;
        }
    }
}

TEST_P(InflateBackendTest, KeepsTheSameCrcAsZlib) {
    const std::string data = mixedData(100003);
    std::uint32_t whole = backend.updateCrc32(0, data);
    std::uint32_t pieces = 0;
    // 100003 bytes make 24 pieces of 4093 and a last one of 1771, and each result is the start
    // value for the next.
    for (std::size_t at = 0; at < data.size(); at += 4093) {
        pieces = backend.updateCrc32(
            pieces, std::span<const char>(data).subspan(at, std::min<std::size_t>(4093, data.size() - at)));
    }
    // When zlib is itself the back-end under test this compares it with itself, and the comparison
    // of pieces with the whole carries the test.
    EXPECT_EQ(whole, zlibInflateBackend().updateCrc32(0, data));
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(backend.updateCrc32(0, {}), 0u);
}

TEST_P(InflateBackendTest, EveryPrefixOfAStreamFails) {
    const std::string data = mixedData(40000);
    const std::string compressed = compressedFile(data);
    Expected<platform::File> file = platform::File::open(folder / "stream", platform::OpenMode::readOnly);
    ASSERT_TRUE(file);
    // The uncut stream must read back first. Otherwise a wrongly extracted stream would fail at
    // every length, and the loop below would prove nothing about truncation.
    Expected<std::string> whole = inflate(*file, compressed.size());
    ASSERT_TRUE(whole) << whole.failure().text();
    EXPECT_EQ(*whole, data);
    // Starts at 0, so empty input has to be reported as ending early and not as empty content.
    for (std::size_t size = 0; size < compressed.size(); ++size) {
        Expected<std::string> cut = inflate(*file, size);
        ASSERT_FALSE(cut) << "prefix of " << size << " bytes";
        EXPECT_EQ(cut.failure().text(), "zip: inflate: compressed data ends early") << size;
    }
}

TEST_P(InflateBackendTest, ADamagedStreamFailsOrIsCaughtByTheChecksum) {
    const ZipWriterEntry entry = fileWith(mixedData(60000), zipDeflateMethod);
    const std::string whole = buildZip({entry});
    const std::size_t dataStart = 30 + entry.name.size();
    const std::size_t dataEnd = whole.find("PK\x01\x02");
    // The range leaves out the header and the central directory, so the damage falls on the
    // compressed data.
    for (std::size_t at = dataStart; at < dataEnd; at += 7) {
        std::string damaged = whole;
        // The XOR flips four bits, so the byte always differs from the original.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
        Expected<std::string> content = readEntryOf(damaged);
        // A change deflate cannot see (in a stored block, say) still ends at the CRC.
        EXPECT_FALSE(content && *content != entry.data) << "byte " << at << " changed, data read without failure";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, InflateBackendTest, ::testing::ValuesIn(inflateBackends()),
                         [](const ::testing::TestParamInfo<const InflateBackend*>& info) {
                             // GoogleTest allows just letters, digits and underscores in these
                             // names, so the hyphen of "isa-l" has to go.
                             return std::string(info.param->name == std::string("isa-l") ? "isal" : info.param->name);
                         });

}  // namespace
