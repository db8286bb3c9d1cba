#pragma once
// What the install makes sure of before it deletes the current dataset folder for a new
// archive: that the archive is the blob's current version where the blob says which, that
// it reads as a ZIP archive, and that its contents fit on the map folder's volume.
#include <cstdint>
#include <optional>
#include <string>

#include "common/failure.h"
#include "platform/digest.h"
#include "transfer/zip_listing.h"

// The blob's MD5 from its Content-MD5 header. None when the header is missing or is not
// base64 of 16 bytes, or when the system offers no MD5; each time the log says once that
// the archive cannot be verified.
std::optional<platform::Md5Digest> blobMd5(const std::optional<std::string>& contentMd5);

// Logs that the downloaded archive matched the blob's checksum (the download itself
// fails on a mismatch).
void logDownloadVerified(const platform::Md5Digest& blob);

// Reads the archive found in the working directory once and logs whether it is the
// blob's current version. An administrator may mean to install another one, so a
// mismatch, or a file that cannot be read, is only logged.
void compareLocalArchive(const std::string& path, const platform::Md5Digest& blob);

// Fails when the entries' uncompressed sizes add up to more than the volume of
// `mapFolder` will have once `datasetFolder` is gone.
MaybeFailure checkRoomForDataset(const ZipListing& entries, const std::string& mapFolder,
                                 const std::string& datasetFolder);

// Opens the archive at `zipLocation` (refusing one that could not be extracted whole),
// checks that the extraction can use the map folder, and checks the room for it; the
// first failure is returned.
MaybeFailure proveArchive(const std::string& zipLocation, const std::string& mapFolder,
                          const std::string& datasetFolder);
