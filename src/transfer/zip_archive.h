#pragma once
// A ZIP archive opened for reading: its central directory, in order, and each entry's
// data as a stream. Entry names are not judged here; the caller decides where an entry
// may go. Everything else is checked at open, so that an archive that could not be
// extracted whole is refused before anything is deleted for it.
#include <memory>
#include <string>

#include "common/byte_reader.h"
#include "common/failure.h"
#include "platform/fs/files.h"
#include "transfer/inflate.h"
#include "transfer/zip_listing.h"

class ZipArchive {
public:
    // Reads the open file's central directory and local headers; a file that is no ZIP
    // archive, a damaged directory, local records that overlap or lie outside the archive,
    // and an entry that cannot be decompressed fail here. Only explicit offsets are read,
    // so the file may be shared with other readers.
    static Expected<ZipArchive> open(std::shared_ptr<platform::File> file);
    // The same for the file at `path`, opened for reading; a missing file fails too.
    static Expected<ZipArchive> open(const std::string& path);

    const ZipListing& entries() const { return entries_; }

    // The entry's data, decompressed and checked; the stream must be closed before the
    // archive is. Streams of several entries may be read at once, on different threads.
    Expected<std::unique_ptr<ByteReader>> openEntry(const ZipEntry& entry,
                                                    const InflateBackend& backend = inflateBackend());

private:
    ZipArchive(std::shared_ptr<platform::File> file, ZipListing entries)
        : file_(std::move(file)), entries_(std::move(entries)) {}

    // Held by pointer so that open entry streams keep a stable reference to it.
    std::shared_ptr<platform::File> file_;
    ZipListing entries_;
};
