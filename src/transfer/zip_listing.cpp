/*
 * Packs entry names back to back in one buffer and rebuilds whole entries from it on request.
 */
#include "transfer/zip_listing.h"

void ZipListing::add(const ZipEntryInfo& info, std::string_view name) {
    // The name's offset is the buffer's length before the append, so this step comes first.
    entries_.push_back(Stored{info, names_.size(), static_cast<std::uint16_t>(name.size())});
    names_.append(name);
}

// The view points into names_, so a later add may invalidate it.
std::string_view ZipListing::name(std::size_t index) const {
    const Stored& stored = entries_[index];
    return std::string_view(names_).substr(stored.nameOffset, stored.nameSize);
}

ZipEntry ZipListing::operator[](std::size_t index) const {
    ZipEntry entry;
    static_cast<ZipEntryInfo&>(entry) = entries_[index].info;
    entry.name = name(index);
    return entry;
}
