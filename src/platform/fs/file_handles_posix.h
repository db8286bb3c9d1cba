#pragma once
// What the POSIX file-system files share: descriptors closed when they go out of scope,
// failure texts that name the operation and the path, and the walk below a trusted folder
// that never follows a link (the walk itself is FolderTrail's).
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "platform/fs/files.h"
#include "platform/fs/folders.h"

namespace platform {

Failure systemFailure(std::string_view operation, const std::string& path, int error);
Failure refusal(std::string_view operation, const std::string& path, std::string_view why);

// An open descriptor, closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// The failure for something at `path` that is not what may be opened there: a link is
// named as such, so that the log says why it was refused.
Failure notOpenable(std::string_view operation, const std::string& path, mode_t type);

// Opens the folder `name` in `parent` as itself; a link in its place is refused.
Expected<Descriptor> openFolderNoFollow(int parent, const std::string& name, const std::string& path);

std::string below(const std::string& folder, std::string_view relative);

// A listing of the open `folder`, read through a descriptor of the listing's own, opened
// as the folder's "." entry: `folder` stays the caller's, nothing is followed to reach it
// again, and the listing reads from the start whatever was read through `folder` before.
Expected<FolderListing> listingOf(const Descriptor& folder, const std::string& path);

// Every entry name of the open `folder`, without "." and "..", read at once (through a
// listing of its own, as above), so that changes to the folder never disturb the reading.
Expected<std::vector<std::string>> namesIn(const Descriptor& folder, const std::string& path);

// Fails unless the open `descriptor` is a regular file with no other name: a file that
// has hard links elsewhere is refused like a link, before anything is written to it.
MaybeFailure refuseUnlessSoleRegularFile(int descriptor, const std::string& path);

// The same refusals, then the file emptied. A file that is already empty is left as it
// is: ext4 takes a truncation to nothing for a file about to be replaced and writes the
// file out at its close, on the closing thread, one synchronous allocation per file.
MaybeFailure emptySoleRegularFile(int descriptor, const std::string& path);

// Opens `name` in the folder `at` (AT_FDCWD for a path) as File::open describes; a link at
// `name` is followed only with `followLink`, and only ever for reading.
Expected<Descriptor> openRegularAt(int at, const std::string& name, const std::string& path, OpenMode mode,
                                   unsigned permissions, bool followLink);

// The owner of the open `descriptor`.
Expected<FileOwner> ownerOf(int descriptor, const std::string& path);

}  // namespace platform
