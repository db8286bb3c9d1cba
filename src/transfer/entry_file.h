#pragma once
// One file entry of the archive put on disk: its target file below the map folder is
// opened without following a link, filled with the entry's data, and given the entry's
// permissions and times on the open file before it is closed.
#include <span>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "platform/fs/folder_trail.h"
#include "transfer/failed_steps.h"
#include "transfer/zip_entry.h"

struct EntryFileTarget {
    platform::FolderTrail& folders;  // the way below the target folder, trusted as it is
    const std::string& relative;     // the entry's cleaned path below it
    const std::string& path;         // both joined, as the log names it
};

// Runs every step whatever became of the steps before it and returns the failed ones, in
// order, each to be counted. A target that cannot be opened fails the copy and the close
// too, as writing to and closing a file that is not open would; its permissions and
// times, which go on the open file, are not set at all.
std::vector<FailedStep> writeEntryFile(ByteReader& data, const ZipEntry& entry, const EntryMode& mode,
                                       const EntryFileTarget& target, std::span<char> buffer);
