#include "transfer/zip_entry.h"

namespace {

enum CreatingSystem : std::uint8_t {
    msDos = 0,
    unix = 3,
    ntfs = 11,
    vfat = 14,
    macOs = 19,
};

constexpr std::uint32_t dosFolderAttribute = 0x10;
constexpr std::uint32_t dosReadOnlyAttribute = 0x01;
constexpr unsigned unixFileTypeMask = 0xF000;
constexpr unsigned unixFolderType = 0x4000;
constexpr unsigned unixLinkType = 0xA000;

// The read-only attribute takes the write permissions from folders and files alike.
EntryMode modeFromDosAttributes(std::uint32_t attributes) {
    EntryMode mode = (attributes & dosFolderAttribute) ? EntryMode{true, 0777} : EntryMode{false, 0666};
    if (attributes & dosReadOnlyAttribute) mode.permissions &= ~0222u;
    return mode;
}

// A link entry becomes a regular file holding the link's target text; the 0777 that
// links carry would make that file executable by everyone.
EntryMode modeFromUnixMode(unsigned unixMode) {
    const unsigned type = unixMode & unixFileTypeMask;
    const unsigned permissions = unixMode & (type == unixLinkType ? 0666u : 0777u);
    return {type == unixFolderType, permissions};
}

}  // namespace

EntryMode entryMode(const ZipEntry& entry) {
    EntryMode mode;
    switch (entry.creatingSystem()) {
        case msDos:
        case ntfs:
        case vfat:
            mode = modeFromDosAttributes(entry.externalAttributes);
            break;
        case unix:
        case macOs:
            mode = modeFromUnixMode(entry.externalAttributes >> 16);
            break;
        default:
            mode = {false, 0};
            break;
    }
    if (!entry.name.empty() && entry.name.back() == '/') mode.isFolder = true;
    return mode;
}
