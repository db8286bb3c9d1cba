#pragma once
// UTF-8 at the interface, UTF-16 at the API: every path goes through apiPath(), which
// also switches to the "\\?\" form when a path would not fit the plain limit. Below a
// trusted folder no reparse point (symbolic link, junction) is ever followed: each one is
// opened with FILE_FLAG_OPEN_REPARSE_POINT and refused, and the folders on the way stay
// open without delete sharing, so that none can be swapped for a link meanwhile (the walk
// itself is FolderTrail's).
//
// What the Windows file-system files share: the path form for the API, failure texts that
// name the operation and the path, and the walk below a trusted folder.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "platform/fs/files.h"
#include "platform/unique_handle_win32.h"

namespace platform {

std::wstring apiPath(const std::string& path);

Failure systemFailure(std::string_view operation, const std::string& path, DWORD error);
Failure refusal(std::string_view operation, const std::string& path, std::string_view why);

inline bool isNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

using Handle = UniqueHandle;

inline constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A folder on the way stays where it is while it is open: without delete sharing it can
// be neither renamed nor removed.
inline constexpr DWORD sharePinned = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Everything the system knows of the open file, its volume's serial number included: for
// telling whether two handles are one file. Asking for the volume costs a query of the
// volume on top of the file's (under Wine a round trip to its mount manager), so the
// walks ask each entry for what they need alone, below.
Expected<BY_HANDLE_FILE_INFORMATION> informationOf(HANDLE handle, const std::string& path);

// The open file's attributes (a reparse point, a folder, read-only).
Expected<DWORD> attributesOfHandle(HANDLE handle, const std::string& path);

struct OpenFileFacts {
    DWORD attributes = 0;
    DWORD links = 0;  // how many names the file has
    std::uint64_t size = 0;
};

// The open file's attributes, number of names and size.
Expected<OpenFileFacts> factsOf(HANDLE handle, const std::string& path);

inline bool isReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
inline bool isFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

Failure notOpenable(const std::string& path, DWORD attributes);

// Opens a folder as itself, refusing a reparse point in its place.
Expected<Handle> openFolderPinned(const std::string& path);

// Opens the regular file at `path` for writing, created or truncated, refusing a reparse
// point, anything but a regular file and a file with other names before writing.
Expected<Handle> openRegularForWriting(const std::string& path, unsigned permissions);

// What others may do with a file while it is open, what more the handle may do, and
// whether a reparse point at the path is followed (only ever when reading).
struct OpenSharing {
    DWORD share = shareAll;
    DWORD extraAccess = 0;
    bool followLink = true;
};

// Opens the regular file at `path` as File::open does, shared as `sharing` says.
Expected<Handle> openRegularFile(const std::string& path, OpenMode mode, unsigned permissions,
                                 const OpenSharing& sharing);

// The owner of the open file or folder (the handle needs READ_CONTROL).
Expected<FileOwner> ownerOf(HANDLE handle, const std::string& path);

// Access for the installer's account, Administrators and the system only, in the
// security descriptor language.
Expected<std::wstring> ownerOnlyAccess();

// The attributes of the path itself, a reparse point not followed; a failure names the
// path with "stat".
Expected<DWORD> attributesOf(const std::string& path);

MaybeFailure setReadOnly(HANDLE handle, const std::string& path, bool readOnly, std::string_view operation);

// Every entry name of the open folder, without "." and "..": read through the handle, so
// that the folder listed is the one opened.
Expected<std::vector<std::string>> namesIn(HANDLE folder, const std::string& path);

}  // namespace platform
