// Hostile archives and map folders run through the real extraction: a deep folder tree,
// hard links planted at entries' paths, entries aimed at the installer's own folders and
// links in their place. Whatever the case, nothing outside the map folder changes, nor
// anything in its TEMP and LOGS folders, and the log says what was refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/path_rules.h"
#include "support/planted_links.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"
#include "transfer/unzip_run.h"

namespace {

namespace fs = std::filesystem;

// Everything below a folder as it stands: each path with its kind, content, permissions
// and modification time, links not followed.
std::map<std::string, std::string> snapshotOf(const std::string& folder) {
    std::map<std::string, std::string> snapshot;
    if (!fs::exists(fs::symlink_status(folder))) return snapshot;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        std::ostringstream state;
        state << static_cast<int>(status.type()) << ' ' << static_cast<unsigned>(status.permissions());
        if (status.type() == fs::file_type::regular) {
            state << ' ' << fs::last_write_time(entry.path()).time_since_epoch().count() << ' '
                  << readTextFile(entry.path().string());
        }
        snapshot[entry.path().string()] = state.str();
    }
    return snapshot;
}

struct Planted {
    std::string map;
    std::string outside;  // a folder outside the map folder, with one file in it
};

struct HostileCase {
    std::string name;
    std::function<bool(const Planted&)> plant;  // false: this system cannot plant it
    std::vector<ZipWriterEntry> entries;
    std::vector<std::string> refusals;  // log messages, below the map folder, with {map} for it
    int errors;
    std::vector<std::string> written;  // files the extraction must have written
};

std::string deepFolder(int levels) {
    std::string name;
    for (int level = 0; level < levels; ++level) name += "d/";
    return name;
}

std::vector<ZipWriterEntry> deepTree(int levels) {
    std::vector<ZipWriterEntry> entries;
    for (int level = 1; level <= levels; ++level) entries.push_back(unixFolder(deepFolder(level)));
    entries.push_back(unixFile(deepFolder(levels) + "tile", "deep"));
    entries.push_back(unixFile("top", "top"));
    return entries;
}

bool plantNothing(const Planted&) { return true; }

bool plantOwnFolders(const Planted& at) {
    fs::create_directories(at.map + "/LOGS");
    fs::create_directories(at.map + "/TEMP");
    writeTextFile(joinPath(at.map, "LOGS/2024-06-15.log"), "the day's log");
    writeTextFile(joinPath(at.map, "TEMP/BDATASET_MOBILE.zip"), "the archive being read");
    return true;
}

std::string illegal(const std::string& relative) {
    return "{map}" + nativePath("/" + relative) + ": illegal file path\r\n";
}

std::string hardLinkRefusal(const std::string& relative) {
    return unopenedTargetEntry("open: a hard link, not written through", "{map}" + nativePath("/" + relative));
}

const bool namesIgnoreCase = platform::pathSeparator == '\\';
// Deep enough that a walk from the map folder per entry, or a descriptor per level, shows
// (and far past the plain Windows path limit, which no entry path has to fit).
const int deepLevels = 400;

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;
    cases.push_back({"deep tree", plantNothing, deepTree(deepLevels), {}, 0, {deepFolder(deepLevels) + "tile", "top"}});
    cases.push_back({"hard links at entries' paths",
                     [](const Planted& at) {
                         if (!systemMakesHardLinks()) return false;
                         fs::create_directories(at.map + "/BDATASET");
                         plantHardLink(joinPath(at.outside, "victim"), joinPath(at.map, "BDATASET/roads.shp"));
                         plantHardLink(joinPath(at.outside, "victim"), joinPath(at.map, "top.sql"));
                         return true;
                     },
                     // The first file leaves BDATASET open in a trail: the hard link next to
                     // it is refused all the same.
                     {unixFolder("BDATASET/"), unixFile("BDATASET/a.shp", "a"),
                      unixFile("BDATASET/roads.shp", "forged", 0777), unixFile("top.sql", "forged")},
                     {hardLinkRefusal("BDATASET/roads.shp"), hardLinkRefusal("top.sql")},
                     2 * 3,  // each refused target fails its copy and its close too
                     {"BDATASET/a.shp"}});
    std::vector<std::string> ownFolderRefusals = {illegal("LOGS/2024-06-15.log"), illegal("TEMP/BDATASET_MOBILE.zip"),
                                                  illegal("TEMP/new"), illegal("TEMP/x.sql")};
    std::vector<std::string> otherCase;
    if (namesIgnoreCase)
        ownFolderRefusals.push_back(illegal("logs/other-case.log"));
    else
        otherCase.emplace_back("logs/other-case.log");
    cases.push_back(
        {"entries in the installer's own folders",
         plantOwnFolders,
         {unixFile("LOGS/2024-06-15.log", "2024/06/15 13:45:20 Install Complete\r\n"),
          unixFile("TEMP/BDATASET_MOBILE.zip", "forged"), unixFolder("TEMP/new/"), unixFile("BCP/../TEMP/x.sql", "x"),
          unixFolder("LOGS/"), unixFolder("logs/"), unixFile("logs/other-case.log", "x")},
         ownFolderRefusals,
         static_cast<int>(ownFolderRefusals.size()),
         otherCase});
    cases.push_back({"links in place of the installer's own folders",
                     [](const Planted& at) {
                         if (!systemMakesLinks()) return false;
                         plantFolderLink(at.outside, joinPath(at.map, "TEMP"));
                         plantFolderLink(at.outside, joinPath(at.map, "LOGS"));
                         return true;
                     },
                     {unixFile("TEMP/victim", "forged"), unixFile("LOGS/new.log", "forged"), unixFile("ok", "ok")},
                     {illegal("TEMP/victim"), illegal("LOGS/new.log")},
                     2,
                     {"ok"}});
    return cases;
}

std::string withMap(std::string text, const std::string& map) {
    const std::string mark = "{map}";
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), map);
    return text;
}

TEST(UnzipHostile, NothingOutsideTheMapFolderNorInItsOwnFoldersChanges) {
    for (const HostileCase& hostile : hostileCases()) {
        SCOPED_TRACE(hostile.name);
        TempFolder folder;
        TempFolder outside;
        const Planted at{folder / "MapData", outside.path()};
        fs::create_directory(at.map);
        writeTextFile(outside / "victim", "mine");
        if (!hostile.plant(at)) {
            std::cout << "skipped, this system cannot plant it: " << hostile.name << "\n";
            continue;
        }
        const auto outsideBefore = snapshotOf(outside.path());
        const auto tempBefore = snapshotOf(joinPath(at.map, "TEMP"));
        const auto logsBefore = snapshotOf(joinPath(at.map, "LOGS"));
        writeZip(folder / "hostile.zip", hostile.entries);

        UnzipRun run;
        run.run(folder / "hostile.zip", at.map);

        EXPECT_EQ(snapshotOf(outside.path()), outsideBefore);
        EXPECT_EQ(snapshotOf(joinPath(at.map, "TEMP")), tempBefore);
        EXPECT_EQ(snapshotOf(joinPath(at.map, "LOGS")), logsBefore);
        for (const std::string& refusal : hostile.refusals) {
            EXPECT_EQ(std::count(run.log.begin(), run.log.end(), withMap(refusal, at.map)), 1) << refusal;
        }
        EXPECT_EQ(run.errors, hostile.errors);
        EXPECT_EQ(run.log.back(), "Unzip Complete\r\n");
        for (const std::string& relative : hostile.written) {
            EXPECT_TRUE(pathExists(joinPath(at.map, relative))) << relative;
        }
    }
}

TEST(UnzipHostile, ADeepTreeKeepsFewFilesOpen) {
    TempFolder folder;
    const std::string map = folder / "MapData";
    fs::create_directory(map);
    writeZip(folder / "deep.zip", deepTree(deepLevels));
    UnzipRun run;
    run.run(folder / "deep.zip", map, 2);
    EXPECT_EQ(run.errors, 0);
    const std::vector<std::optional<long>> open = run.bar.openFilesAtIncrement();
    if (!open.front()) GTEST_SKIP() << "this system does not list the files a process has open";
    // The trails hold a few dozen folders whatever the depth, not one per level.
    EXPECT_LE(**std::max_element(open.begin(), open.end()) - **std::min_element(open.begin(), open.end()), 80);
}

}  // namespace
