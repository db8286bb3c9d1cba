#pragma once
// An entry's data as a stream: stored or deflated, decompressed on the fly, its size and
// CRC-32 checked when the stream ends.
#include <cstdint>
#include <memory>

#include "common/byte_reader.h"
#include "common/failure.h"
#include "platform/files.h"
#include "transfer/zip_entry.h"

// Reads the entry's local header to find where its data starts. `archive` must outlive
// the stream.
Expected<std::unique_ptr<ByteReader>> openEntryData(platform::File& archive, std::uint64_t archiveSize,
                                                   const ZipEntry& entry);
