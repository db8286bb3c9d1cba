/*
 * Opens an archive in three steps, finding the directory, listing it and locating the entry data,
 * each using the results before it; the first failure ends the open.
 */
#include "transfer/zip_archive.h"

#include "transfer/zip_central_directory.h"
#include "transfer/zip_entry_reader.h"
#include "transfer/zip_local_records.h"

Expected<ZipArchive> ZipArchive::open(const std::string& path) {
    Expected<platform::File> opened = platform::File::open(path, platform::OpenMode::readOnly);
    if (!opened) return opened.failure();
    return open(std::make_shared<platform::File>(std::move(*opened)));
}

Expected<ZipArchive> ZipArchive::open(std::shared_ptr<platform::File> file) {
    Expected<std::uint64_t> size = file->size();
    if (!size) return size.failure();
    Expected<CentralDirectoryLocation> location = findCentralDirectory(*file, *size);
    if (!location) return location.failure();
    Expected<ZipListing> listing = readCentralDirectory(*file, *location);
    if (!listing) return listing.failure();
    if (MaybeFailure failure = locateEntryData(*file, *size, *location, *listing)) return *failure;
    // Ownership moves only here, since every step above still reads through the pointer.
    return ZipArchive(std::move(file), std::move(*listing));
}

Expected<std::unique_ptr<ByteReader>> ZipArchive::openEntry(const ZipEntry& entry, const InflateBackend& backend) {
    // Passes the shared file rather than this object, so moving the archive does not change the
    // file's address.
    return openEntryData(*file_, entry, backend);
}
