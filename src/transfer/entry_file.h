#pragma once
// One file entry of the archive put on disk: its target file below the map folder is
// opened without following a link, filled with the entry's data, and given the entry's
// permissions and times on the open file before it is closed.
#include <functional>
#include <span>
#include <string>

#include "common/byte_reader.h"
#include "platform/folder_trail.h"
#include "transfer/zip_entry.h"

struct EntryFileTarget {
    platform::FolderTrail& folders;  // the way below the target folder, trusted as it is
    const std::string& relative;     // the entry's cleaned path below it
    const std::string& path;      // both joined, as the log names it
};

// Runs every step whatever became of the steps before it; each failure is handed to
// `report` (which logs and counts it) as its log text, without the line end. A target that cannot be opened
// fails every later step with a text that names its path.
void writeEntryFile(ByteReader& data, const ZipEntry& entry, const EntryMode& mode, const EntryFileTarget& target,
                    std::span<char> buffer, const std::function<void(const std::string&)>& report);
