#pragma once
// The small record kept beside a partial download, so that a later run can continue the
// partial file instead of fetching the archive again: the download URL (which names the
// blob's version), the validator and the total length of the body that the partial file
// holds the start of. The record is read as hostile input: anything but a small, well
// formed record of a file that nothing else names counts as no record at all.
#include <optional>
#include <string>

#include "common/failure.h"
#include "platform/fs/folder_held.h"
#include "transfer/range_answer.h"

struct PartialRecord {
    std::string url;
    ResumableBody body;
};

// The record's name beside the partial file `zipTemp`, in the same folder.
std::string partialRecordName(const std::string& zipTemp);

// Writes the record `name` in `folder`; one that cannot be written whole is removed, so
// that a torn record is never read back as another.
MaybeFailure writePartialRecord(const platform::HeldFolder& folder, const std::string& name,
                                const PartialRecord& record);

// The record `name` in `folder`, or nothing when it is missing, a link, a file with other
// names, too large or not well formed.
std::optional<PartialRecord> readPartialRecord(const platform::HeldFolder& folder, const std::string& name);

// Removes the record; a record that is not there counts as removed.
MaybeFailure removePartialRecord(const platform::HeldFolder& folder, const std::string& name);
