#pragma once
// Finding and reading the central directory: the end record (with its ZIP64 form) at
// the archive's tail, then every entry record in order. Every size and offset read from
// the archive is checked against the archive's size before it is used.
#include <cstdint>

#include "common/failure.h"
#include "platform/fs/files.h"
#include "transfer/zip_listing.h"

struct CentralDirectoryLocation {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entryCount = 0;
};

Expected<CentralDirectoryLocation> findCentralDirectory(platform::File& archive, std::uint64_t archiveSize);

// Refuses an entry that could not be extracted (encrypted, or compressed with a method
// other than stored and deflate). The data offsets are left for the local records' check.
Expected<ZipListing> readCentralDirectory(platform::File& archive, const CentralDirectoryLocation& location);
