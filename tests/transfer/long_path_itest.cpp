// Entries whose paths are longer than the plain Windows path limit (260 UTF-16 units) are
// extracted like any other: the file system decides what is too long, not the guard.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fs/files.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"
#include "transfer/unzip_run.h"

namespace {

TEST(UnzipLongPaths, PathsOfMoreThan260CharactersAreExtracted) {
    TempFolder folder;
    const std::string archive = folder / "dataset.zip";
    const std::string target = folder / "MapData";
    std::filesystem::create_directory(target);
    // Each element well within the 255 a file system allows for one name.
    const std::string deep = "BDATASET/" + std::string(150, 'f') + "/" + std::string(150, 'g') + "/";
    const std::string file = deep + std::string(100, 'h') + ".shp";
    ASSERT_GT(joinPath(target, file).size(), 400u);
    writeZip(archive, {unixFolder("BDATASET/"), unixFolder(deep), unixFile(file, "long", 0644)});

    UnzipRun result;
    result.run(archive, target);

    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(result.log, (std::vector<std::string>{"Unzip Started\r\n", "Unzip Complete\r\n"}));
    Expected<platform::File> extracted = platform::File::open(joinPath(target, file), platform::OpenMode::readOnly);
    ASSERT_TRUE(extracted) << extracted.failure().text();
    char data[8] = {};
    Expected<std::size_t> got = extracted->read(std::span<char>(data));
    ASSERT_TRUE(got) << got.failure().text();
    EXPECT_EQ(std::string(data, *got), "long");
}

}  // namespace
