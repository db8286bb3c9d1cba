// Where the file system gives long names a short (8.3) second name, an entry named like
// another entry's short name would open that entry's file: two workers would write one
// file, each part of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "support/short_name.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"
#include "transfer/unzip_run.h"

namespace {

TEST(UnzipShortNames, AnEntryNamedLikeAnotherEntrysShortNameIsRefused) {
    TempFolder folder;
    const std::string longName = "longfilename-of-a-tile.dat";
    writeTextFile(folder / longName, "");
    const std::optional<std::string> alias = shortNameOf(folder / longName);
    if (!alias) GTEST_SKIP() << "this file system gives files no short names";

    // Large enough that both workers are still writing when the other begins.
    const std::string tile(8 * 1024 * 1024, 'L');
    const std::string impostor(8 * 1024 * 1024, 's');
    const std::string archive = folder / "dataset.zip";
    writeZip(archive, {unixFile(longName, tile), unixFile(*alias, impostor)});
    const std::string target = folder / "MapData";
    std::filesystem::create_directory(target);
    UnzipRun run;
    run.run(archive, target, 2);

    EXPECT_TRUE(readTextFile(target + "/" + longName) == tile) << "the tile holds another entry's bytes";
    EXPECT_EQ(run.errors, 1);
    EXPECT_TRUE(std::any_of(run.log.begin(), run.log.end(), [&](const std::string& message) {
        return message.find(*alias + ": illegal file path") != std::string::npos;
    })) << *alias;
}

}  // namespace
