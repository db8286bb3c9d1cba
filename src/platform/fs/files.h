#pragma once
// The file system as the installer uses it. Failure texts name the operation and the
// path ("open /var/lib/MapData/TEMP/x.zip: Permission denied").
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "platform/fs/brief_retry.h"
#include "platform/fs/path_rules.h"

namespace platform {

struct PathStatus {
    bool isFolder = false;
    bool isLink = false;       // a symbolic link (on Windows a reparse point) not followed
    unsigned permissions = 0;  // the nine permission bits
};

// The status of `path`; a failure tells "does not exist" apart (Failure::isNotFound).
Expected<PathStatus> queryPath(const std::string& path);
// Whether a status query found nothing there; any other failure is not taken for that.
inline bool isMissing(const Expected<PathStatus>& status) { return !status && status.failure().isNotFound(); }

enum class OpenMode {
    readOnly,
    appendReadWrite,          // read-write, create, append
    createTruncateReadWrite,  // read-write, create, truncate
    createTruncateWriteOnly,  // write-only, create, truncate
};

// Who owns a file, as far as trusting what it holds goes.
struct FileOwner {
    bool installerOrAdministrator = false;  // the installer's own account, or an administrator
    std::string name;                       // the account's name, or its number where it has none
};

// An open file; closed by its destructor when close() was not called.
class File {
public:
    // Only a regular file opens. The writing modes never follow a link at `path` itself
    // and never write into a file that has other names (hard links): the file elsewhere
    // would change with it.
    static Expected<File> open(const std::string& path, OpenMode mode, unsigned permissions = 0666);
    // Opens `relative` below `folder` for writing only, created or truncated (see "Paths
    // below a trusted folder"). A link, a folder, any other non-regular file or a file with
    // other names in the way is refused before anything is written.
    static Expected<File> createBelow(const std::string& folder, std::string_view relative, unsigned permissions);
    // Opens the regular file at `path` for reading, never through a link at `path` itself.
    // On Windows others may read it but neither write, rename nor delete it while it is
    // open; POSIX has no such hold, so its owner still can.
    static Expected<File> openForReadingHeld(const std::string& path);
    // A file of that path that is not open: every operation fails with the invalid-argument
    // error naming the path. It stands in for a file whose open failed, so that what would
    // have been done with it still fails, and says which file.
    static File unopened(std::string path) { return File(-1, std::move(path)); }

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    bool isOpen() const { return handle_ != -1; }
    const std::string& path() const { return path_; }

    // Writes all of `data` (retrying short writes) or fails.
    MaybeFailure writeAll(std::string_view data);
    // Appends all of `data` or nothing: when the system takes only part of it (a full
    // disk), the file is cut back to the length it had before, and the call fails.
    MaybeFailure appendWhole(std::string_view data);
    // Reads up to buffer.size() bytes; 0 at the end of the file.
    Expected<std::size_t> read(std::span<char> buffer);
    Expected<std::size_t> readAt(std::span<char> buffer, std::uint64_t offset);
    Expected<std::uint64_t> size() const;
    Expected<FileOwner> owner() const;
    // On the open file itself, so that no link swapped in meanwhile can redirect them. On
    // Windows only the owner-write bit acts: clear, the file is marked read-only.
    MaybeFailure setPermissions(unsigned permissions);
    // Sets the last-access and last-modification times; the creation time stays.
    MaybeFailure setTimes(std::chrono::system_clock::time_point accessed,
                          std::chrono::system_clock::time_point modified);
    // Puts what was written, with the file's times and mode, on the disk before it
    // returns, so that a power cut right after leaves no file of zeros.
    MaybeFailure flush();
    // Closes the file; a file that is not open fails with the invalid-argument error.
    MaybeFailure close();

private:
    friend class FolderTrail;
    friend class HeldFolder;
    File(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_ = -1;
    std::string path_;
};

// Paths below a trusted folder. The folder itself (the map folder) is taken as given;
// below it no symbolic link (on Windows no reparse point) is ever followed, so nothing
// outside the folder is written or changed through one. `relative` is a cleaned path:
// elements joined by pathSeparator, none of them empty, "." or "..". A FolderTrail
// (folder_trail.h) does the same for many paths one after another.
//
// The status of `relative`, a link at its last element being something that exists (and
// no folder); a link or a file in place of one of its folders is a failed query.
Expected<PathStatus> queryPathBelow(const std::string& folder, std::string_view relative);

// The permission bits that the system takes away from every file the process creates
// (the umask; nothing on Windows).
unsigned fileCreationMask();

// What `path` itself names, a link at it not followed: nothing, a regular file that has no
// other name, a link or a file with other names (hard links), or anything else (a folder,
// a device, a path that cannot be asked about). Only a sole file is safe to carry on
// with: what a link or another name leads to may change behind the program's back.
enum class NameKind { none, soleFile, linkOrHardLink, other };
NameKind nameKind(const std::string& path);

}  // namespace platform
