#pragma once
// An entry's data as a stream: stored or deflated, decompressed on the fly, its size and
// CRC-32 checked when the stream ends.
#include <memory>

#include "common/byte_reader.h"
#include "common/failure.h"
#include "platform/fs/files.h"
#include "transfer/inflate.h"
#include "transfer/zip_entry.h"

// The entry's data offset and method have been checked when the archive was opened.
// Fails only when the decoder cannot be set up. `archive` must outlive the stream.
Expected<std::unique_ptr<ByteReader>> openEntryData(platform::File& archive, const ZipEntry& entry,
                                                    const InflateBackend& backend);
