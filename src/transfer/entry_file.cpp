#include "transfer/entry_file.h"

#include "platform/fs/files.h"
#include "transfer/stream_copy.h"

namespace {

// A target that could not be opened fails like a write to a closed file.
MaybeFailure copyEntryData(ByteReader& data, platform::File& file, std::span<char> buffer) {
    if (!file.isOpen()) return file.writeAll({});
    return copyToFile(data, file, buffer).failure;
}

}  // namespace

std::vector<FailedStep> writeEntryFile(ByteReader& data, const ZipEntry& entry, const EntryMode& mode,
                                       const EntryFileTarget& target, std::span<char> buffer) {
    std::vector<FailedStep> failed;
    const auto fail = [&failed](std::string_view step, const Failure& failure, std::string_view names = {}) {
        failed.push_back(FailedStep{step, failure, names});
    };
    platform::File file = platform::File::unopened(target.path);
    if (Expected<platform::File> opened = target.folders.createFile(target.relative, mode.permissions)) {
        file = std::move(*opened);
    } else {
        fail("Error opening target", opened.failure(), target.path);
    }
    if (MaybeFailure failure = copyEntryData(data, file, buffer)) fail("Error copying file", *failure, entry.name);
    // Permissions and times go on the open file, after the last write and before the
    // close: set through the path, they could be redirected by a link swapped in.
    if (file.isOpen()) {
        if (MaybeFailure failure = file.setPermissions(mode.permissions)) fail("Error", *failure);
        if (MaybeFailure failure = file.setTimes(entry.modified, entry.modified)) {
            fail("Error changing times", *failure, entry.name);
        }
    }
    if (MaybeFailure failure = file.close()) fail("Error closing", *failure, entry.name);
    return failed;
}
