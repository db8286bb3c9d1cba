#include "transfer/entry_file.h"

#include "platform/files.h"
#include "transfer/stream_copy.h"

namespace {

// A target that could not be opened fails like a write to a closed file.
MaybeFailure copyEntryData(ByteReader& data, platform::File& file, std::span<char> buffer) {
    if (!file.isOpen()) return file.writeAll({});
    return copyToFile(data, file, buffer).failure;
}

}  // namespace

void writeEntryFile(ByteReader& data, const ZipEntry& entry, const EntryMode& mode, const EntryFileTarget& target,
                    std::span<char> buffer, const std::function<void(const std::string&)>& report) {
    platform::File file(target.path);
    if (Expected<platform::File> opened = target.folders.createFile(target.relative, mode.permissions)) {
        file = std::move(*opened);
    } else {
        report("Error opening target: " + opened.failure().text() + ", " + target.path);
    }
    if (MaybeFailure failure = copyEntryData(data, file, buffer)) {
        report("Error copying file: " + failure->text() + ", " + entry.name);
    }
    // Permissions and times go on the open file, after the last write and before the
    // close: set through the path, they could be redirected by a link swapped in.
    if (MaybeFailure failure = file.setPermissions(mode.permissions)) {
        report("Error: " + failure->text());
    }
    if (MaybeFailure failure = file.setTimes(entry.modified, entry.modified)) {
        report("Error changing times: " + failure->text() + ", " + entry.name);
    }
    if (MaybeFailure failure = file.close()) {
        report("Error closing: " + failure->text() + ", " + entry.name);
    }
}
