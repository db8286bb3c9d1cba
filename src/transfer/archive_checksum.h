#pragma once
// The archive's MD5, compared with the Content-MD5 its blob carries: computed while the
// download streams the body to disk, or by one read of an archive found locally.
#include <memory>
#include <string>

#include "common/byte_reader.h"
#include "common/failure.h"
#include "platform/digest.h"
#include "platform/fs/files.h"
#include "transfer/background_md5.h"

// Passes the bytes of `inner` through unchanged and hands each of them to `md5` as it goes.
class Md5Reader final : public ByteReader {
public:
    Md5Reader(std::unique_ptr<ByteReader> inner, BackgroundMd5& md5) : inner_(std::move(inner)), md5_(md5) {}
    Expected<std::size_t> read(std::span<char> buffer) override;
    MaybeFailure close() override { return inner_->close(); }

private:
    std::unique_ptr<ByteReader> inner_;
    BackgroundMd5& md5_;
};

// The digest as the Content-MD5 header writes it: base64 of the 16 bytes.
std::string md5Text(const platform::Md5Digest& digest);

// "archive checksum mismatch: ..." naming both digests.
Failure checksumMismatch(const platform::Md5Digest& blob, const platform::Md5Digest& archive);

// Reads `file` once, from start to end, whatever its position.
Expected<platform::Md5Digest> fileMd5(platform::File& file);
