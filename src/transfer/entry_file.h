#pragma once
// One file entry of the archive put on disk: its target file below the map folder is
// opened without following a link, filled with the entry's data, and given the entry's
// permissions and times on the open file. Closing it is the last step, left to the
// caller, which may hand the open file to another thread for it.
#include <span>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "platform/fs/files.h"
#include "platform/fs/folder_trail.h"
#include "transfer/failed_steps.h"
#include "transfer/zip_entry.h"

struct EntryFileTarget {
    platform::FolderTrail& folders;  // the way below the target folder, trusted as it is
    const std::string& relative;     // the entry's cleaned path below it
    const std::string& path;         // both joined, as the log names it
};

// The entry's target after every step but the close, and the steps that failed, in order,
// each to be counted.
struct WrittenEntryFile {
    platform::File file;  // open, unless the target could not be opened
    std::vector<FailedStep> failed;
};

// Runs every step up to the close whatever became of the steps before it. A target that
// cannot be opened fails the copy too, as writing to a file that is not open would; its
// permissions and times, which go on the open file, are not set at all.
WrittenEntryFile writeEntryFile(ByteReader& data, const ZipEntry& entry, const EntryMode& mode,
                                const EntryFileTarget& target, std::span<char> buffer);

// Adds the close's failure, if it failed, to the failed steps of `entry`'s file: the close
// is the last file step, and a file that was never opened fails it too.
void noteEntryFileClose(const MaybeFailure& closed, const ZipEntry& entry, std::vector<FailedStep>& failed);
