#include "transfer/entry_file.h"

#include "transfer/stream_copy.h"

namespace {

// A target that could not be opened fails like a write to a closed file.
MaybeFailure copyEntryData(ByteReader& data, platform::File& file, std::span<char> buffer) {
    if (!file.isOpen()) return file.writeAll({});
    return copyToFile(data, file, buffer).failure;
}

}  // namespace

WrittenEntryFile writeEntryFile(ByteReader& data, const ZipEntry& entry, const EntryMode& mode,
                                const EntryFileTarget& target, std::span<char> buffer) {
    WrittenEntryFile written{platform::File::unopened(target.path), {}};
    const auto fail = [&written](std::string_view step, const Failure& failure, std::string_view names = {}) {
        written.failed.push_back(FailedStep{step, failure, names});
    };
    if (Expected<platform::File> opened = target.folders.createFile(target.relative, mode.permissions)) {
        written.file = std::move(*opened);
    } else {
        fail("Error opening target", opened.failure(), target.path);
    }
    if (MaybeFailure failure = copyEntryData(data, written.file, buffer)) {
        fail("Error copying file", *failure, entry.name);
    }
    // Permissions and times go on the open file, after the last write and before the
    // close: set through the path, they could be redirected by a link swapped in.
    if (written.file.isOpen()) {
        if (MaybeFailure failure = written.file.setPermissions(mode.permissions)) fail("Error", *failure);
        if (MaybeFailure failure = written.file.setTimes(entry.modified, entry.modified)) {
            fail("Error changing times", *failure, entry.name);
        }
    }
    return written;
}

void noteEntryFileClose(const MaybeFailure& closed, const ZipEntry& entry, std::vector<FailedStep>& failed) {
    if (closed) failed.push_back(FailedStep{"Error closing", *closed, entry.name});
}
