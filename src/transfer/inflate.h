#pragma once
// The inflate seam: raw deflate decoding (no zlib or gzip wrapper) and the CRC-32 that
// ZIP keeps, from a back-end chosen when the build is configured: ISA-L where it is
// found, several times faster, and zlib, which every platform has.
#include <cstdint>
#include <memory>
#include <span>

#include "common/byte_reader.h"
#include "common/failure.h"
#include "transfer/zip_read_at.h"

struct InflateBackend {
    const char* name;
    // Decompresses `compressed` through one fixed input buffer; fails when the decoder
    // cannot be set up. A stream cut short or damaged fails on the read that finds it.
    Expected<std::unique_ptr<ByteReader>> (*makeReader)(FileRange compressed);
    // Continues a CRC-32 (start with 0) over `data`.
    std::uint32_t (*updateCrc32)(std::uint32_t crc, std::span<const char> data);
};

// Every back-end this build holds, the one the extraction uses first.
std::span<const InflateBackend* const> inflateBackends();
inline const InflateBackend& inflateBackend() { return *inflateBackends().front(); }

// Always built: the fallback, and the reference the other back-ends are tested against.
const InflateBackend& zlibInflateBackend();
