#pragma once
// What the install makes sure of before it deletes the current dataset folder for a new
// archive: that the archive is the blob's current version where the blob says which, that
// it reads as a ZIP archive, and that its contents fit on the map folder's volume.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "installer/settings.h"
#include "platform/digest.h"
#include "platform/fs/disk_space.h"
#include "platform/fs/files.h"
#include "transfer/zip_listing.h"

// The blob's MD5 from its Content-MD5 headers. None when there is no header, when repeats
// of it differ, when it is not base64 of 16 bytes, or when the system offers no MD5; each
// time the log says once that the archive cannot be verified.
std::optional<platform::Md5Digest> blobMd5(const std::vector<std::string>& contentMd5);

// Logs that the downloaded archive matched the blob's checksum (the download itself
// fails on a mismatch).
void logDownloadVerified(const platform::Md5Digest& blob);

// Opens the archive found in the working directory, never through a link, for everything
// that is done with it from then on. Logs who owns it when that is neither the installer's
// account nor an administrator: that account can change what the install reads.
Expected<platform::File> openLocalArchive(const std::string& path);

// Reads the archive found in the working directory once and logs whether it is the
// blob's current version. An administrator may mean to install another one, so a
// mismatch, or a file that cannot be read, is only logged.
void compareLocalArchive(platform::File& archive, const platform::Md5Digest& blob);

// Fails when the dataset will not fit on a volume with `room` once what `freed` measures
// is gone: each file takes its size rounded up to whole blocks and each folder a block,
// and where the volume limits the number of files and folders, each entry takes one.
// Logs the figures when it fits.
MaybeFailure checkRoomForDataset(const ZipListing& entries, const platform::VolumeRoom& room,
                                 const platform::FolderSize& freed);

// The same for the volume of the map folder, where the dataset folder and what a failed
// removal left aside will be gone before the extraction.
MaybeFailure checkRoomForDataset(const ZipListing& entries, const MapPaths& paths);

// Reads the open archive (refusing one that could not be extracted whole), checks that
// the extraction can use the map folder, and checks the room for it; the first failure is
// returned.
MaybeFailure proveArchive(std::shared_ptr<platform::File> archive, const MapPaths& paths);
