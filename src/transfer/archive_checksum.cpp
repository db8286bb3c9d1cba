/*
 * Gets an MD5 in two ways: Md5Reader feeds a hasher while someone else reads the stream, and
 * fileMd5 reads a file itself. Digests are put into messages as base64.
 */
#include "transfer/archive_checksum.h"

#include <vector>

#include "common/base64.h"
#include "platform/fs/files.h"

namespace {

constexpr std::size_t readBufferBytes = 256 * 1024;

}  // namespace

Expected<std::size_t> Md5Reader::read(std::span<char> buffer) {
    Expected<std::size_t> got = inner_->read(buffer);
    // A failed read adds nothing, and after a short one only the bytes that arrived are hashed,
    // not the stale rest of the buffer.
    if (got) md5_.add(buffer.first(*got));
    return got;
}

std::string md5Text(const platform::Md5Digest& digest) { return base64Encode(digest); }

Failure checksumMismatch(const platform::Md5Digest& blob, const platform::Md5Digest& archive) {
    return Failure("archive checksum mismatch: the blob's Content-MD5 is " + md5Text(blob) + ", the archive's MD5 is " +
                   md5Text(archive));
}

Expected<platform::Md5Digest> fileMd5(platform::File& file) {
    Expected<platform::Md5> md5 = platform::Md5::start();
    if (!md5) return md5.failure();
    std::vector<char> buffer(readBufferBytes);
    // Advances by what each read returned, so short reads neither skip nor repeat bytes.
    for (std::uint64_t offset = 0;;) {
        Expected<std::size_t> got = file.readAt(buffer, offset);
        if (!got) return got.failure();
        if (*got == 0) return md5->finish();
        offset += *got;
        md5->update(std::span<const char>(buffer.data(), *got));
    }
}
