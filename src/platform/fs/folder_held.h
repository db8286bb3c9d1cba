#pragma once
// A folder held open for the run, and the folders and files reached through it.
//
// The installer's own folders (the temporary and the log folder) are reached from the
// map folder through its open handle and held from start-up on: what is later created,
// opened or renamed in one of them happens in that folder, even if its name has since
// been given to another folder or to a link. On POSIX everything below is opened relative
// to the held descriptor, never following a link. On Windows a held own folder is open
// without delete sharing, so that it can be neither renamed nor removed, and was no
// reparse point when opened; the files in it are opened by their full path through it,
// never following a reparse point at the file itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "platform/fs/files.h"

namespace platform {

struct ChildFolder;

// What others may do with a file open in a held folder (on Windows; POSIX has no such
// holds). Neither kind lets them rename or delete it.
enum class FileSharing {
    readersAndWriters,  // others may read and write it: a log that an administrator reads
    readersOnly,        // others may only read it; the handle may rename it (renameOpenFile)
};

class HeldFolder {
public:
    // The folder at `path`, taken as given (a link to it is followed): the map folder,
    // which the administrator chose.
    static Expected<HeldFolder> openTrusted(const std::string& path);

    // The folder `name` in this one, opened as itself.
    ChildFolder openChild(std::string_view name) const;

    // Creates the folder `name` in this one; fails when anything has that name already.
    // With no permission for others (0700), on Windows only the installer's account,
    // Administrators and the system may use it, whatever the parent would pass on.
    MaybeFailure makeChild(std::string_view name, unsigned permissions) const;
    // Renames `from` in this folder to `to`, never replacing anything at `to`.
    MaybeFailure renameChild(std::string_view from, std::string_view to) const;

    // Fails, naming why, unless this folder is the installer's own: another account owns
    // it (on Windows an owner that is neither the installer's account nor Administrators),
    // or, on POSIX, its group or others may write in it.
    MaybeFailure checkOwnedByInstaller() const;

    // Opens the file `name` in this folder as File::open does, but never through a link
    // at `name` either, shared as `sharing` says.
    Expected<File> openFile(std::string_view name, OpenMode mode, FileSharing sharing,
                            unsigned permissions = 0666) const;
    // Removes the file (or link) `name` in this folder, never anything it leads to; a name
    // that is not there counts as removed.
    MaybeFailure removeFile(std::string_view name) const;
    // Gives `file`, open as `from` in this folder, the name `to`, replacing what is there.
    // On POSIX the name `from` must still be that file; on Windows the open file itself is
    // renamed.
    MaybeFailure renameOpenFile(File& file, std::string_view from, std::string_view to) const;

    const std::string& path() const { return path_; }
    std::string pathOf(std::string_view name) const;

    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

private:
    HeldFolder(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_ = -1;
    std::string path_;
};

struct ChildFolder {
    enum class Kind {
        folder,     // `folder` holds it
        missing,    // nothing of that name
        notFolder,  // a link (a reparse point), a file or anything else but a folder
        failed,     // the open failed otherwise
    };
    Kind kind = Kind::failed;
    std::optional<HeldFolder> folder;
    MaybeFailure failure;  // set unless kind is folder
};

}  // namespace platform
