#pragma once
// A ZIP archive opened for reading: its central directory, in order, and each entry's
// data as a stream. Entry names are not judged here; the caller decides where an entry
// may go.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/failure.h"
#include "platform/files.h"
#include "transfer/zip_entry.h"

class ZipArchive {
public:
    // Opens the file and reads its central directory; a missing file, a file that is no
    // ZIP archive and a damaged directory fail here.
    static Expected<ZipArchive> open(const std::string& path);

    const std::vector<ZipEntry>& entries() const { return entries_; }

    // The entry's data, decompressed and checked; the stream must be closed before the
    // archive is.
    Expected<std::unique_ptr<ByteReader>> openEntry(const ZipEntry& entry);

private:
    ZipArchive(std::unique_ptr<platform::File> file, std::uint64_t size, std::vector<ZipEntry> entries)
        : file_(std::move(file)), size_(size), entries_(std::move(entries)) {}

    // Held by pointer so that open entry streams keep a stable reference to it.
    std::unique_ptr<platform::File> file_;
    std::uint64_t size_;
    std::vector<ZipEntry> entries_;
};
