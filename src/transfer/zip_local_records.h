#pragma once
// The entries' local records: each entry's local header, its own name and extra fields,
// then its data.
#include <cstdint>

#include "common/failure.h"
#include "platform/fs/files.h"
#include "transfer/zip_central_directory.h"
#include "transfer/zip_listing.h"

// Reads every entry's local header to set where its data starts, and refuses an archive
// in which a local record lies outside the archive, overlaps another one or overlaps the
// central directory: records that share their bytes would let a small archive unpack
// into terabytes.
MaybeFailure locateEntryData(platform::File& archive, std::uint64_t archiveSize,
                             const CentralDirectoryLocation& directory, ZipListing& listing);
