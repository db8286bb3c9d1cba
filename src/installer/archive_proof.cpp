#include "installer/archive_proof.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "common/base64.h"
#include "common/printable_text.h"
#include "installer/dataset_removal.h"
#include "log/logger.h"
#include "transfer/archive_checksum.h"
#include "transfer/extraction_target.h"
#include "transfer/zip_archive.h"

namespace {

constexpr std::uint64_t mebibyte = 1024 * 1024;
// A malformed header is quoted in the log only this far.
constexpr std::size_t quotedHeaderLength = 64;

constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) { return b > saturated - a ? saturated : a + b; }

// What the extracted dataset takes on a volume.
struct DatasetFootprint {
    std::uint64_t bytes = 0;    // whole blocks: a file's size rounded up, a block per folder
    std::uint64_t entries = 0;  // files and folders
};

DatasetFootprint footprintOf(const ZipListing& entries, std::uint64_t blockSize) {
    DatasetFootprint footprint;
    for (const ZipEntry& entry : entries) {
        ++footprint.entries;
        const std::uint64_t size = entryMode(entry).isFolder ? 1 : entry.uncompressedSize;
        const std::uint64_t blocks = size / blockSize + (size % blockSize != 0 ? 1 : 0);
        const std::uint64_t taken = blocks > saturated / blockSize ? saturated : blocks * blockSize;
        footprint.bytes = saturatingAdd(footprint.bytes, taken);
    }
    return footprint;
}

// A header value from the peer, as the log quotes it: escaped and cut short.
std::string quotedHeader(std::string_view value) { return quotedText(value.substr(0, quotedHeaderLength)); }

// Rounded so that a shortfall never reads as if it fitted: the need up, the room down.
std::string mebibytesUp(std::uint64_t bytes) {
    return std::to_string(bytes / mebibyte + (bytes % mebibyte != 0 ? 1 : 0));
}
std::string mebibytesDown(std::uint64_t bytes) { return std::to_string(bytes / mebibyte); }

}  // namespace

std::optional<platform::Md5Digest> blobMd5(const std::vector<std::string>& contentMd5) {
    if (contentMd5.empty()) {
        logEntry("Archive not verified: the blob has no Content-MD5\r\n");
        return std::nullopt;
    }
    const std::string& first = contentMd5.front();
    // Two different checksums for one blob: neither can be trusted to be the blob's own.
    const auto other =
        std::find_if(contentMd5.begin(), contentMd5.end(), [&](const std::string& value) { return value != first; });
    if (other != contentMd5.end()) {
        logEntry("Archive not verified: the blob's Content-MD5 headers differ (" + quotedHeader(first) + ", " +
                 quotedHeader(*other) + ")\r\n");
        return std::nullopt;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = base64Decode(first);
    if (!bytes || bytes->size() != platform::Md5Digest().size()) {
        logEntry("Archive not verified: the blob's Content-MD5 is not base64 of an MD5 (" + quotedHeader(first) +
                 ")\r\n");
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

Expected<platform::File> openLocalArchive(const std::string& path) {
    Expected<platform::File> archive = platform::File::openForReadingHeld(path);
    if (!archive) return archive;
    const Expected<platform::FileOwner> owner = archive->owner();
    if (!owner) {
        logEntry("Local archive's owner not known: " + owner.failure().text() + "\r\n");
    } else if (!owner->installerOrAdministrator) {
        logEntry("Local archive belongs to " + escapeControlCharacters(owner->name) +
                 ", neither the installer's account nor an administrator\r\n");
    }
    return archive;
}

void compareLocalArchive(platform::File& archive, const platform::Md5Digest& blob) {
    const Expected<platform::Md5Digest> local = fileMd5(archive);
    if (!local) {
        logEntry("Local archive not verified: " + local.failure().text() + "\r\n");
    } else if (*local == blob) {
        logEntry("Local archive verified: its MD5 matches the blob's Content-MD5 " + md5Text(blob) + "\r\n");
    } else {
        logEntry("Local archive is not the blob's current version: the blob's Content-MD5 is " + md5Text(blob) +
                 ", the local archive's MD5 is " + md5Text(*local) + "; installing the local archive\r\n");
    }
}

MaybeFailure checkRoomForDataset(const ZipListing& entries, const platform::VolumeRoom& room,
                                 const platform::FolderSize& freed) {
    const DatasetFootprint needed = footprintOf(entries, room.blockSize);
    const std::uint64_t freeBytes = saturatingAdd(room.freeBytes, freed.bytes);
    if (needed.bytes > freeBytes) {
        return Failure("not enough disk space for the new dataset: it needs " + mebibytesUp(needed.bytes) + " MiB, " +
                       mebibytesDown(freeBytes) + " MiB would be free");
    }
    std::string entriesChecked;
    if (room.freeEntries) {
        const std::uint64_t freeEntries = saturatingAdd(*room.freeEntries, freed.entries);
        if (needed.entries > freeEntries) {
            return Failure("not enough room for the new dataset's files: it has " + std::to_string(needed.entries) +
                           " files and folders, the volume would take " + std::to_string(freeEntries) + " more");
        }
        entriesChecked =
            "; " + std::to_string(needed.entries) + " files and folders, room for " + std::to_string(freeEntries);
    }
    logEntry("Disk space checked: the new dataset needs " + mebibytesUp(needed.bytes) + " MiB, " +
             mebibytesDown(freeBytes) + " MiB will be free" + entriesChecked + "\r\n");
    return std::nullopt;
}

MaybeFailure checkRoomForDataset(const ZipListing& entries, const MapPaths& paths) {
    const Expected<platform::VolumeRoom> room = platform::volumeRoom(paths.target);
    if (!room) {
        // Without the figures the install goes on as it would have before this check.
        logEntry("Disk space not checked: " + room.failure().text() + "\r\n");
        return std::nullopt;
    }
    // The removal of the dataset folder clears what an earlier removal left aside first.
    platform::FolderSize freed;
    for (const std::string& folder : {paths.datasetFolder, datasetAsidePath(paths)}) {
        const platform::FolderSize size = platform::folderBytes(folder);
        if (size.failure) {
            // The names below came from an archive: escaped, like the extraction's.
            logEntry("Dataset folder measured only in part: " + escapeControlCharacters(size.failure->text()) + "\r\n");
        }
        freed.bytes = saturatingAdd(freed.bytes, size.bytes);
        freed.entries = saturatingAdd(freed.entries, size.entries);
    }
    return checkRoomForDataset(entries, *room, freed);
}

MaybeFailure proveArchive(std::shared_ptr<platform::File> archive, const MapPaths& paths) {
    Expected<ZipArchive> opened = ZipArchive::open(std::move(archive));
    if (!opened) return opened.failure();
    if (MaybeFailure unusable = checkExtractionTarget(opened->entries(), paths.target)) return unusable;
    return checkRoomForDataset(opened->entries(), paths);
}
