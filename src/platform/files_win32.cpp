// UTF-8 at the interface, UTF-16 at the API: every path goes through apiPath(), which
// also switches to the "\\?\" form when a path would not fit the plain limit. Below a
// trusted folder no reparse point (symbolic link, junction) is ever followed: each one is
// opened with FILE_FLAG_OPEN_REPARSE_POINT and refused, and the folders on the way stay
// open without delete sharing, so that none can be swapped for a link meanwhile.
#include <windows.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/path_rules.h"
#include "platform/system_error_win32.h"
#include "platform/unique_handle_win32.h"
#include "platform/wide_text_win32.h"

namespace platform {

namespace {

// A folder path must leave room for an 8.3 file name below it.
constexpr std::size_t plainFolderLimit = MAX_PATH - 12;

// Returns the path unchanged in form while it has fewer than 248 UTF-16 units (MAX_PATH, 260, less
// 12) or already carries the long prefix. A longer one is made absolute first, because the system
// takes a "\\?\" path literally: relative parts, "." and ".." and forward slashes are no longer
// resolved there.
std::wstring apiPath(const std::string& path) {
    std::wstring wide = toWide(path);
    if (wide.size() < plainFolderLimit || wide.starts_with(L"\\\\?\\")) return wide;
    // With no buffer the call returns the size needed including the terminating null; the second
    // call returns the length without it. For a full path of 300 units that is 301 and then 300,
    // so the resize drops the null from the string.
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    // On failure the plain path goes on to the API call, which then reports the error in its own
    // context.
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
    // A network path needs its own long form: "\\server\share\x" loses its two leading backslashes
    // and becomes "\\?\UNC\server\share\x".
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Builds the "operation path: reason" text shared by nearly all failures here. The error code is
// passed in as a value, since later API calls may overwrite the thread's last error.
Failure systemFailure(std::string_view operation, const std::string& path, DWORD error) {
    return Failure(std::string(operation) + " " + path + ": " + systemErrorText(error));
}

Failure refusal(std::string_view operation, const std::string& path, std::string_view why) {
    return Failure(std::string(operation) + " " + path + ": " + std::string(why));
}

// The system reports a missing last element and a missing folder on the way with different codes;
// both count as absence.
bool isNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// A trailing separator names the same folder, but the system refuses a file named with
// one as a bad name: without it, a file in the folder's place is reported as what it is.
// A drive's root ("C:\\") keeps its separator.
std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 3 && isPathSeparator(path.back())) path.pop_back();
    return path;
}

using Handle = UniqueHandle;

// Sharing for ordinary opens: others may read, write, rename or delete the item while the handle
// is open.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A folder on the way stays where it is while it is open: without delete sharing it can
// be neither renamed nor removed.
constexpr DWORD sharePinned = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Asks the open handle, not the path, so the answer describes the very object that was opened even
// if the name now leads elsewhere.
Expected<BY_HANDLE_FILE_INFORMATION> informationOf(HANDLE handle, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) return systemFailure("stat", path, ::GetLastError());
    return information;
}

bool isReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool isFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// The link test comes first because a junction or a folder symbolic link carries both the reparse
// and the directory attribute, and would otherwise be reported as a plain folder.
Failure notOpenable(const std::string& path, DWORD attributes) {
    if (isReparsePoint(attributes)) return refusal("open", path, "a link, not followed");
    if (isFolder(attributes)) return refusal("open", path, "is a folder");
    return refusal("open", path, "not a regular file");
}

// Opens a folder as itself, refusing a reparse point in its place.
Expected<Handle> openFolderPinned(const std::string& path) {
    // FILE_FLAG_BACKUP_SEMANTICS is required for CreateFileW to open a folder at all.
    // FILE_FLAG_OPEN_REPARSE_POINT makes a link yield its own handle, so that the attribute check
    // below sees the link and not its target.
    Handle folder(::CreateFileW(apiPath(path).c_str(), FILE_READ_ATTRIBUTES, sharePinned, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder) return systemFailure("open", path, ::GetLastError());
    Expected<BY_HANDLE_FILE_INFORMATION> information = informationOf(folder.get(), path);
    if (!information) return information.failure();
    if (isReparsePoint(information->dwFileAttributes)) return refusal("open", path, "a link, not followed");
    // Without this check a regular file in the folder's place would be accepted, because the open
    // above succeeds for files too.
    if (!isFolder(information->dwFileAttributes)) return systemFailure("open", path, ERROR_DIRECTORY);
    return folder;
}

// The folders on the way to the last element of `relative`, each opened as itself and
// kept open, and that element's full path.
struct Walk {
    // In order from the outermost folder inwards. The handles close when the Walk is destroyed, so
    // a caller keeps the Walk alive until it has finished with leafPath.
    std::vector<Handle> folders;
    std::string leafPath;
    DWORD error = ERROR_SUCCESS;  // of a failed walk
};

// Splits `relative` at pathSeparator and opens each element but the last. For elements a, b and c
// it opens a and a's b below `folder`, and leafPath names c, which is neither opened nor created
// here. A single element opens nothing. `folder` itself is taken as given, without a check for
// links. With createMissing, absent folders on the way are made first.
Expected<Walk> walkToLeaf(const std::string& folder, std::string_view relative, bool createMissing,
                          DWORD* error = nullptr) {
    Walk walk;
    std::string reached = folder;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = relative.find(pathSeparator, start);
        const bool last = end == std::string_view::npos;
        if (last) end = relative.size();
        const std::string_view element = relative.substr(start, end - start);
        // An empty element comes from an empty `relative`, a doubled separator or one at either
        // end. Elements are checked as they are reached, so folders already created for earlier
        // elements stay in place when a later one is refused.
        if (element.empty() || element == "." || element == "..") {
            return systemFailure("open", folder + pathSeparator + std::string(relative), ERROR_INVALID_NAME);
        }
        reached += pathSeparator;
        reached += element;
        if (last) break;
        // ERROR_ALREADY_EXISTS is the normal case for a path that is partly there, but it says
        // nothing about what exists. The open that follows decides that, refusing a link or a file
        // under this name.
        if (createMissing && !::CreateDirectoryW(apiPath(reached).c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            if (error != nullptr) *error = ::GetLastError();
            return systemFailure("mkdir", reached, ::GetLastError());
        }
        // Each folder is opened and checked before anything deeper is touched, so a refused
        // element ends the walk before the next one is created or opened.
        Expected<Handle> opened = openFolderPinned(reached);
        if (!opened) {
            if (error != nullptr) *error = ::GetLastError();
            return opened.failure();
        }
        walk.folders.push_back(std::move(*opened));
        start = end + 1;
    }
    walk.leafPath = std::move(reached);
    return walk;
}

// The attributes of the path itself, a reparse point not followed.
bool attributesOf(const std::string& path, DWORD& attributes, DWORD& error) {
    attributes = ::GetFileAttributesW(apiPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = ::GetLastError();
        return false;
    }
    return true;
}

// Converts to the system's file time. The division by 100 drops the remainder, so 250 ns count as
// 2 ticks. The Unix epoch itself gives 116444736000000000, or 0x019DB1DED53E8000, which splits
// into the high half 0x019DB1DE and the low half 0xD53E8000.
FILETIME toFileTime(std::chrono::system_clock::time_point when) {
    // 100-nanosecond ticks since 1601-01-01.
    constexpr long long ticksFrom1601To1970 = 116444736000000000LL;
    const long long ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count() / 100 +
        ticksFrom1601To1970;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
    return time;
}

// Changes only the read-only attribute, keeping the others by reading them first. The handle needs
// FILE_WRITE_ATTRIBUTES for a real change; if the attribute is already as wanted, nothing is
// written and the call succeeds without that right.
MaybeFailure setReadOnly(HANDLE handle, const std::string& path, bool readOnly, std::string_view operation) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return systemFailure(operation, path, ::GetLastError());
    }
    DWORD attributes = basic.FileAttributes;
    attributes = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY;
    if (attributes == basic.FileAttributes) return std::nullopt;
    FILE_BASIC_INFO change{};  // zero times stay as they are
    // Zero attributes would mean "leave unchanged" to the system. A file whose only attribute is
    // read-only comes to 0 once that is cleared, so FILE_ATTRIBUTE_NORMAL has to be written for
    // the change to take effect.
    change.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change)) {
        return systemFailure(operation, path, ::GetLastError());
    }
    return std::nullopt;
}

// File keeps its handle as an integer, with -1 for none, which is the same value as
// INVALID_HANDLE_VALUE.
HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Every entry name of the open folder, without "." and "..": read through the handle, so
// that the folder listed is the one opened.
Expected<std::vector<std::string>> namesIn(HANDLE folder, const std::string& path) {
    std::vector<std::string> names;
    // One buffer per thread keeps 64 KB off the stack. Its content lasts only until the next
    // listing on the same thread; removeItself can still recurse, because the names have been
    // copied into the vector before it does.
    alignas(FILE_FULL_DIR_INFO) static thread_local std::byte buffer[64 * 1024];
    // The first request restarts the enumeration, so listing the same handle again begins at the
    // first entry. The later ones must use the plain class: restarting each time would return the
    // first batch forever.
    FILE_INFO_BY_HANDLE_CLASS request = FileFullDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(folder, request, buffer, sizeof buffer)) {
            const DWORD error = ::GetLastError();
            // This is the regular end of the listing, the only way the loop succeeds.
            if (error == ERROR_NO_MORE_FILES) return names;
            return systemFailure("readdirent", path, error);
        }
        request = FileFullDirectoryInfo;
        for (const std::byte* at = buffer;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
            // FileNameLength counts bytes and the name has no terminating null: 10 bytes are 5
            // UTF-16 units.
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") names.push_back(toUtf8(name));
            // Entries vary in length and are chained by byte offsets from one to the next; 0 marks
            // the last one in this batch, not the end of the folder.
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
}

// Removes what is at `path` through a handle on the thing itself: a reparse point goes
// as itself, a folder's entries first; a read-only mark is cleared before.
MaybeFailure removeItself(const std::string& path) {
    // One handle serves for checking, listing, clearing the read-only mark and deleting, so all of
    // these act on the same object. It asks for DELETE for the disposition, FILE_LIST_DIRECTORY
    // for namesIn and FILE_WRITE_ATTRIBUTES for setReadOnly.
    Handle item(::CreateFileW(apiPath(path).c_str(),
                              DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY, sharePinned, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!item) {
        const DWORD error = ::GetLastError();
        // Something already gone is a success. This also covers an entry that disappears between
        // the listing of its folder and its own turn.
        if (isNotFound(error)) return std::nullopt;
        return systemFailure("unlinkat", path, error);
    }
    Expected<BY_HANDLE_FILE_INFORMATION> information = informationOf(item.get(), path);
    if (!information) return information.failure();
    MaybeFailure firstFailure;
    const DWORD attributes = information->dwFileAttributes;
    // A link to a folder also has the directory attribute; entering it would delete the target's
    // content, so only a real folder is emptied.
    if (isFolder(attributes) && !isReparsePoint(attributes)) {
        Expected<std::vector<std::string>> names = namesIn(item.get(), path);
        if (!names) return names.failure();
        for (const std::string& name : *names) {
            // The recursion goes on after a failure, to remove as much as it can. Each child's
            // handle is closed on return, before this folder is marked for deletion below.
            MaybeFailure failure = removeItself(path + pathSeparator + name);
            if (failure && !firstFailure) firstFailure = std::move(failure);
        }
    }
    // The system refuses to delete a read-only item through this disposition, so the mark has to
    // go first.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        if (MaybeFailure failure = setReadOnly(item.get(), path, false, "unlinkat")) {
            return firstFailure ? firstFailure : failure;
        }
    }
    // This only marks the item; it goes away once its handles are closed, here when `item` leaves
    // scope. A folder that still has entries is refused.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(item.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        // If a child could not be removed, the folder fails as well for not being empty. The
        // child's failure is kept, as it names the actual cause.
        if (!firstFailure) firstFailure = systemFailure("unlinkat", path, ::GetLastError());
    }
    return firstFailure;
}

}  // namespace

// Looks at the last element itself without following a link there. Unlike queryPathBelow, it
// reports a link to a folder as a folder, since such a link has the directory attribute. `failure`
// is filled for notFound as well as for failed.
PathQuery queryPath(const std::string& path) {
    PathQuery query;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(apiPath(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = ::GetLastError();
        query.kind = isNotFound(error) ? PathQuery::Kind::notFound : PathQuery::Kind::failed;
        query.failure = systemFailure("stat", path, error);
        return query;
    }
    query.kind = PathQuery::Kind::exists;
    query.status.isFolder = isFolder(data.dwFileAttributes);
    // The permissions are derived from attributes alone: the read-only mark becomes 0444 for a
    // file and is disregarded for a folder, where it does not prevent adding entries.
    query.status.permissions = query.status.isFolder                               ? 0777
                               : (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444
                                                                                   : 0666;
    return query;
}

PathQuery queryPathBelow(const std::string& folder, std::string_view relative) {
    PathQuery query;
    DWORD error = ERROR_SUCCESS;
    Expected<Walk> walk = walkToLeaf(folder, relative, false, &error);
    if (!walk) {
        query.kind = isNotFound(error) ? PathQuery::Kind::notFound : PathQuery::Kind::failed;
        query.failure = walk.failure();
        return query;
    }
    DWORD attributes = 0;
    if (!attributesOf(walk->leafPath, attributes, error)) {
        query.kind = isNotFound(error) ? PathQuery::Kind::notFound : PathQuery::Kind::failed;
        query.failure = systemFailure("stat", walk->leafPath, error);
        return query;
    }
    query.kind = PathQuery::Kind::exists;
    // A link to a folder is not reported as one, in line with the walk, which would refuse to pass
    // through it.
    query.status.isFolder = isFolder(attributes) && !isReparsePoint(attributes);
    query.status.permissions = query.status.isFolder ? 0777 : (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return query;
}

namespace {

// What openRegular hands to CreateFileW, plus two choices it handles itself: `truncate` is carried
// out only after the file is checked, and `writing` makes it open a link as itself.
struct OpenRequest {
    DWORD access;
    DWORD disposition;
    bool truncate;
    bool writing;
};

OpenRequest requestFor(OpenMode mode) {
    switch (mode) {
        case OpenMode::readOnly: return {GENERIC_READ, OPEN_EXISTING, false, false};
        // FILE_APPEND_DATA without FILE_WRITE_DATA makes the system put each write at the end of
        // the file, wherever the file position is. FILE_WRITE_ATTRIBUTES has to be named here
        // because GENERIC_WRITE, which includes it, is not requested; setTimes and setPermissions
        // need it.
        case OpenMode::appendReadWrite: return {GENERIC_READ | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES, OPEN_ALWAYS, false, true};
        // OPEN_ALWAYS instead of CREATE_ALWAYS, which would empty an existing file before
        // openRegular could check what it is.
        case OpenMode::createTruncateReadWrite: return {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, true, true};
        case OpenMode::createTruncateWriteOnly: return {GENERIC_WRITE, OPEN_ALWAYS, true, true};
    }
    // A value outside the enumeration falls back to the mode that can neither create nor change
    // anything.
    return {GENERIC_READ, OPEN_EXISTING, false, false};
}

// Opens `path` as itself when writing (a reparse point is refused) and accepts only a
// regular file, truncated once it is known to be one.
Expected<Handle> openRegular(const std::string& path, const OpenRequest& request, unsigned permissions) {
    // Only the owner's write bit counts: 0644 creates a normal file, 0444 a read-only one, whose
    // new handle can still write. An existing file keeps its own attributes.
    const DWORD createAttributes = (permissions & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    // For reading, a link in the last place is followed and the checks below apply to its target.
    const DWORD flags = createAttributes | (request.writing ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    Handle file(::CreateFileW(apiPath(path).c_str(), request.access, shareAll, nullptr, request.disposition, flags,
                              nullptr));
    if (!file) {
        // Taken before attributesOf, whose own API call may overwrite it.
        const DWORD error = ::GetLastError();
        DWORD attributes = 0;
        DWORD ignored = 0;
        // A folder cannot be opened without FILE_FLAG_BACKUP_SEMANTICS and fails with a bare
        // access error. Its attributes allow a message that tells what is in the way.
        if (attributesOf(path, attributes, ignored) && (isReparsePoint(attributes) || isFolder(attributes))) {
            return notOpenable(path, attributes);
        }
        return systemFailure("open", path, error);
    }
    Expected<BY_HANDLE_FILE_INFORMATION> information = informationOf(file.get(), path);
    if (!information) return information.failure();
    // The file type is tested as well because pipes and character devices are not recognisable
    // from the attributes.
    if (isReparsePoint(information->dwFileAttributes) || isFolder(information->dwFileAttributes) ||
        ::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return notOpenable(path, information->dwFileAttributes);
    }
    // The position is 0 right after opening, so setting the end of file here cuts the file to zero
    // length.
    if (request.truncate && !::SetEndOfFile(file.get())) return systemFailure("open", path, ::GetLastError());
    return file;
}

}  // namespace

// Links among the folders on the way are followed as usual here; only the last element is guarded,
// and only when writing. createBelow checks the folders too. release() passes the handle on to the
// File, which closes it from then on.
Expected<File> File::open(const std::string& path, OpenMode mode, unsigned permissions) {
    Expected<Handle> file = openRegular(path, requestFor(mode), permissions);
    if (!file) return file.failure();
    return File(reinterpret_cast<std::intptr_t>(file->release()), path);
}

// `walk` stays in scope until the file is open, so the handles of the folders on the way are held
// through that step. Those folders must exist already; makeFoldersBelow can create them. An
// existing file is emptied, not refused.
Expected<File> File::createBelow(const std::string& folder, std::string_view relative, unsigned permissions) {
    Expected<Walk> walk = walkToLeaf(folder, relative, false);
    if (!walk) return walk.failure();
    const OpenRequest request{GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, OPEN_ALWAYS, true, true};
    Expected<Handle> file = openRegular(walk->leafPath, request, permissions);
    if (!file) return file.failure();
    return File(reinterpret_cast<std::intptr_t>(file->release()), walk->leafPath);
}

// The source is left with -1, so its destructor closes nothing and its operations report an
// invalid handle.
File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The handle held so far is closed before it is replaced, or it would leak; a failure of
        // that close is not reported.
        if (isOpen()) ::CloseHandle(handleOf(handle_));
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

File::~File() {
    if (isOpen()) ::CloseHandle(handleOf(handle_));
}

// Fails at the first error, with earlier chunks already written. Empty data succeeds without a
// system call, though only on an open file.
MaybeFailure File::writeAll(std::string_view data) {
    if (!isOpen()) return systemFailure("write", path_, ERROR_INVALID_HANDLE);
    while (!data.empty()) {
        // WriteFile takes a 32-bit length, so each call is limited to 1 GiB: 2.5 GiB go out as 1,
        // 1 and 0.5 GiB if each write is complete.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handleOf(handle_), data.data(), chunk, &written, nullptr)) {
            return systemFailure("write", path_, ::GetLastError());
        }
        data.remove_prefix(written);
    }
    return std::nullopt;
}

// Makes a single call and may return fewer bytes than the buffer holds, never more than 1 GiB. For
// a non-empty buffer, 0 means the end of the file.
Expected<std::size_t> File::read(std::span<char> buffer) {
    if (!isOpen()) return systemFailure("read", path_, ERROR_INVALID_HANDLE);
    DWORD got = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!::ReadFile(handleOf(handle_), buffer.data(), size, &got, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return std::size_t{0};
        return systemFailure("read", path_, error);
    }
    return static_cast<std::size_t>(got);
}

// The offset travels in two 32-bit halves: 0x100000005 becomes Offset 5 and OffsetHigh 1. As the
// handle is synchronous, the call also moves the file position, so a later read() continues after
// the bytes read here.
Expected<std::size_t> File::readAt(std::span<char> buffer, std::uint64_t offset) {
    if (!isOpen()) return systemFailure("read", path_, ERROR_INVALID_HANDLE);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!::ReadFile(handleOf(handle_), buffer.data(), size, &got, &at)) {
        const DWORD error = ::GetLastError();
        // With an explicit offset, reading at or past the end is reported as an error instead of a
        // zero count; here it becomes 0, as in read().
        if (error == ERROR_HANDLE_EOF) return std::size_t{0};
        return systemFailure("read", path_, error);
    }
    return static_cast<std::size_t>(got);
}

Expected<std::uint64_t> File::size() const {
    if (!isOpen()) return systemFailure("stat", path_, ERROR_INVALID_HANDLE);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(handle_), &size)) return systemFailure("stat", path_, ::GetLastError());
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Only the owner's write bit has an effect: 0644 clears the read-only mark and 0444 sets it. On a
// file opened with OpenMode::readOnly an actual change fails, because that handle lacks the right
// to write attributes.
MaybeFailure File::setPermissions(unsigned permissions) {
    if (!isOpen()) return systemFailure("chmod", path_, ERROR_INVALID_HANDLE);
    return setReadOnly(handleOf(handle_), path_, (permissions & 0200) == 0, "chmod");
}

MaybeFailure File::setTimes(std::chrono::system_clock::time_point accessed,
                            std::chrono::system_clock::time_point modified) {
    if (!isOpen()) return systemFailure("chtimes", path_, ERROR_INVALID_HANDLE);
    const FILETIME access = toFileTime(accessed);
    const FILETIME write = toFileTime(modified);
    // The null pointer leaves the creation time as it is.
    if (!::SetFileTime(handleOf(handle_), nullptr, &access, &write)) {
        return systemFailure("chtimes", path_, ::GetLastError());
    }
    return std::nullopt;
}

MaybeFailure File::close() {
    if (!isOpen()) return systemFailure("close", path_, ERROR_INVALID_HANDLE);
    // handle_ is reset before the result is known, so the destructor does not close the same
    // handle value again after a failure. A second close() reports an invalid handle.
    if (!::CloseHandle(handleOf(std::exchange(handle_, -1)))) return systemFailure("close", path_, ::GetLastError());
    return std::nullopt;
}

// The permissions argument is ignored. A folder that already exists is a failure here, unlike in
// makeFoldersBelow.
MaybeFailure makeFolder(const std::string& path, unsigned) {
    if (!::CreateDirectoryW(apiPath(path).c_str(), nullptr)) return systemFailure("mkdir", path, ::GetLastError());
    return std::nullopt;
}

// The walk creates and checks the folders on the way, and the last one is created here. Repeating
// the call for existing folders succeeds.
MaybeFailure makeFoldersBelow(const std::string& folder, std::string_view relative, unsigned) {
    Expected<Walk> walk = walkToLeaf(folder, relative, true);
    if (!walk) return walk.failure();
    if (!::CreateDirectoryW(apiPath(walk->leafPath).c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        // An existing real folder is what was asked for; a link to one is not.
        DWORD attributes = 0;
        DWORD ignored = 0;
        if (error == ERROR_ALREADY_EXISTS && attributesOf(walk->leafPath, attributes, ignored) &&
            isFolder(attributes) && !isReparsePoint(attributes)) {
            return std::nullopt;
        }
        return systemFailure("mkdir", walk->leafPath, error);
    }
    return std::nullopt;
}

MaybeFailure renameReplacing(const std::string& from, const std::string& to) {
    // An existing file at `to` is replaced, but not an existing folder. Without
    // MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy and
    // delete.
    if (!::MoveFileExW(apiPath(from).c_str(), apiPath(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return Failure("rename " + from + " " + to + ": " + systemErrorText(::GetLastError()));
    }
    return std::nullopt;
}

// There is no process-wide mask on this system; 0 takes no bits away from requested permissions.
unsigned fileCreationMask() { return 0; }

Expected<FolderListing> FolderListing::open(const std::string& path) {
    // A link to a folder is followed here, as FILE_FLAG_OPEN_REPARSE_POINT is not given. The
    // trimmed path is used only for the call; messages keep the path as it was passed in.
    Handle folder(::CreateFileW(apiPath(withoutTrailingSeparators(path)).c_str(), FILE_LIST_DIRECTORY, shareAll,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return systemFailure("open", path, ::GetLastError());
    Expected<BY_HANDLE_FILE_INFORMATION> information = informationOf(folder.get(), path);
    if (!information) return information.failure();
    // Backup semantics lets a regular file open as well, so the handle has to be checked before it
    // is taken for a folder.
    if (!isFolder(information->dwFileAttributes)) return systemFailure("open", path, ERROR_DIRECTORY);
    return FolderListing(folder.release(), path);
}

// nullptr marks a listing without a handle, where File uses -1. The moved-from object may be
// destroyed or assigned to, but has nothing left to list.
FolderListing::FolderListing(FolderListing&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

FolderListing::~FolderListing() {
    if (handle_ != nullptr) ::CloseHandle(handle_);
}

// Reads the whole folder anew on each call, in the order the system delivers the entries, without
// sorting.
Expected<std::vector<std::string>> FolderListing::names() { return namesIn(handle_, path_); }

// A missing path counts as success. Otherwise the first failure is returned after the rest has
// been tried, so part of the tree may be gone even then.
MaybeFailure removeAll(const std::string& path) { return removeItself(path); }

}  // namespace platform
