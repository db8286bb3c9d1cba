#include "installer/archive_proof.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "common/base64.h"
#include "common/printable_text.h"
#include "log/logger.h"
#include "platform/disk_space.h"
#include "transfer/archive_checksum.h"
#include "transfer/extraction_target.h"
#include "transfer/zip_archive.h"

namespace {

constexpr std::uint64_t mebibyte = 1024 * 1024;
// A malformed header is quoted in the log only this far.
constexpr std::size_t quotedHeaderLength = 64;

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t uncompressedTotal(const ZipListing& entries) {
    std::uint64_t total = 0;
    for (const ZipEntry& entry : entries) total = saturatingAdd(total, entry.uncompressedSize);
    return total;
}

// Rounded so that a shortfall never reads as if it fitted: the need up, the room down.
std::string mebibytesUp(std::uint64_t bytes) {
    return std::to_string(bytes / mebibyte + (bytes % mebibyte != 0 ? 1 : 0));
}
std::string mebibytesDown(std::uint64_t bytes) { return std::to_string(bytes / mebibyte); }

}  // namespace

std::optional<platform::Md5Digest> blobMd5(const std::optional<std::string>& contentMd5) {
    if (!contentMd5) {
        logEntry("Archive not verified: the blob has no Content-MD5\r\n");
        return std::nullopt;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = base64Decode(*contentMd5);
    if (!bytes || bytes->size() != platform::Md5Digest().size()) {
        logEntry("Archive not verified: the blob's Content-MD5 is not base64 of an MD5 (\"" +
                 escapeControlCharacters(std::string_view(*contentMd5).substr(0, quotedHeaderLength)) + "\")\r\n");
        return std::nullopt;
    }
    // A crypto library that refuses MD5 (one held to FIPS rules) leaves the archive
    // unverified, as a blob without the header would, rather than stopping every install.
    if (Expected<platform::Md5> usable = platform::Md5::start(); !usable) {
        logEntry("Archive not verified: " + usable.failure().text() + "\r\n");
        return std::nullopt;
    }
    platform::Md5Digest digest{};
    std::copy(bytes->begin(), bytes->end(), digest.begin());
    return digest;
}

void logDownloadVerified(const platform::Md5Digest& blob) {
    logEntry("Archive verified: its MD5 matches the blob's Content-MD5 " + md5Text(blob) + "\r\n");
}

void compareLocalArchive(const std::string& path, const platform::Md5Digest& blob) {
    const Expected<platform::Md5Digest> local = fileMd5(path);
    if (!local) {
        logEntry("Local archive not verified: " + local.failure().text() + "\r\n");
    } else if (*local == blob) {
        logEntry("Local archive verified: its MD5 matches the blob's Content-MD5 " + md5Text(blob) + "\r\n");
    } else {
        logEntry("Local archive is not the blob's current version: the blob's Content-MD5 is " + md5Text(blob) +
                 ", the local archive's MD5 is " + md5Text(*local) + "; installing the local archive\r\n");
    }
}

MaybeFailure checkRoomForDataset(const ZipListing& entries, const std::string& mapFolder,
                                 const std::string& datasetFolder) {
    const Expected<std::uint64_t> free = platform::freeBytes(mapFolder);
    if (!free) {
        // Without the figure the install goes on as it would have before this check.
        logEntry("Disk space not checked: " + free.failure().text() + "\r\n");
        return std::nullopt;
    }
    const platform::FolderSize current = platform::folderBytes(datasetFolder);
    if (current.failure) {
        logEntry("Dataset folder measured only in part: " + current.failure->text() + "\r\n");
    }
    const std::uint64_t needed = uncompressedTotal(entries);
    const std::uint64_t room = saturatingAdd(*free, current.bytes);
    if (needed > room) {
        return Failure("not enough disk space for the new dataset: it needs " + mebibytesUp(needed) + " MiB, " +
                       mebibytesDown(room) + " MiB would be free");
    }
    logEntry("Disk space checked: the new dataset needs " + mebibytesUp(needed) + " MiB, " + mebibytesDown(room) +
             " MiB will be free\r\n");
    return std::nullopt;
}

MaybeFailure proveArchive(const std::string& zipLocation, const std::string& mapFolder,
                          const std::string& datasetFolder) {
    Expected<ZipArchive> archive = ZipArchive::open(zipLocation);
    if (!archive) return archive.failure();
    if (MaybeFailure unusable = checkExtractionTarget(archive->entries(), mapFolder)) return unusable;
    return checkRoomForDataset(archive->entries(), mapFolder, datasetFolder);
}
