#pragma once
// Folders as the installer uses them: creating them and listing what they hold.
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"

namespace platform {

class Descriptor;  // an open folder of the POSIX file-system layer (file_handles_posix.h)

// Creates one folder.
MaybeFailure makeFolder(const std::string& path, unsigned permissions);
// Creates a folder and every missing parent.
MaybeFailure makeFolders(const std::string& path, unsigned permissions);

// Creates the folder `relative` below the trusted `folder` (see "Paths below a trusted
// folder" in files.h) and every missing folder on the way to it.
MaybeFailure makeFoldersBelow(const std::string& folder, std::string_view relative, unsigned permissions);

// An open folder listing; closed by its destructor.
class FolderListing {
public:
    static Expected<FolderListing> open(const std::string& path);
    FolderListing(FolderListing&& other) noexcept;
    FolderListing& operator=(FolderListing&& other) noexcept;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing();

    // Every entry name at once, without "." and "..".
    Expected<std::vector<std::string>> names();

private:
    // The POSIX layer lists a folder that it holds open already.
    friend Expected<FolderListing> listingOf(const Descriptor& folder, const std::string& path);

    FolderListing(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_ = nullptr;
    std::string path_;
};

}  // namespace platform
