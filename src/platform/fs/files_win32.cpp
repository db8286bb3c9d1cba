#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/fs/file_handles_win32.h"
#include "platform/fs/files.h"
#include "platform/fs/path_rules.h"
#include "platform/system_error_win32.h"

namespace platform {

namespace {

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

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Expected<PathStatus> queryPath(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(apiPath(path).c_str(), GetFileExInfoStandard, &data)) {
        return systemFailure("stat", path, ::GetLastError());
    }
    PathStatus status;
    status.isFolder = isFolder(data.dwFileAttributes);
    status.permissions = status.isFolder ? 0777 : (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return status;
}

namespace {

struct OpenRequest {
    DWORD access;
    DWORD disposition;
    bool truncate;
    bool writing;
};

OpenRequest requestFor(OpenMode mode) {
    switch (mode) {
        case OpenMode::readOnly:
            return {GENERIC_READ, OPEN_EXISTING, false, false};
        case OpenMode::appendReadWrite:
            return {GENERIC_READ | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES, OPEN_ALWAYS, false, true};
        case OpenMode::createTruncateReadWrite:
            return {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, true, true};
        case OpenMode::createTruncateWriteOnly:
            return {GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_ALWAYS, true, true};
    }
    return {GENERIC_READ, OPEN_EXISTING, false, false};
}

// Opens `path` as itself when writing or asked to (a reparse point is refused) and accepts
// only a regular file (asking the handle for its attributes takes FILE_READ_ATTRIBUTES,
// which GENERIC_WRITE does not give), truncated once it is known to be one; when writing,
// only a file of no other name (a hard link's other file would change with it).
Expected<Handle> openRegular(const std::string& path, const OpenRequest& request, unsigned permissions,
                             const OpenSharing& sharing) {
    const DWORD createAttributes = (permissions & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    const bool asItself = request.writing || !sharing.followLink;
    const DWORD flags = createAttributes | (asItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    Handle file(::CreateFileW(apiPath(path).c_str(), request.access | sharing.extraAccess, sharing.share, nullptr,
                              request.disposition, flags, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        Expected<DWORD> attributes = attributesOf(path);
        if (attributes && (isReparsePoint(*attributes) || isFolder(*attributes))) return notOpenable(path, *attributes);
        return systemFailure("open", path, error);
    }
    Expected<OpenFileFacts> facts = factsOf(file.get(), path);
    if (!facts) return facts.failure();
    if (isReparsePoint(facts->attributes) || isFolder(facts->attributes) ||
        ::GetFileType(file.get()) != FILE_TYPE_DISK) {
        return notOpenable(path, facts->attributes);
    }
    if (request.writing && facts->links > 1) return refusal("open", path, "a hard link, not written through");
    // A file that is empty already is left as it is: under Wine the cut is a truncation of
    // the host's file, which ext4 writes out at the close, one synchronous write per file.
    if (request.truncate && facts->size != 0 && !::SetEndOfFile(file.get())) {
        return systemFailure("open", path, ::GetLastError());
    }
    return file;
}

}  // namespace

Expected<Handle> openRegularForWriting(const std::string& path, unsigned permissions) {
    return openRegular(
        path, OpenRequest{GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, OPEN_ALWAYS, true, true},
        permissions, OpenSharing{});
}

Expected<Handle> openRegularFile(const std::string& path, OpenMode mode, unsigned permissions,
                                 const OpenSharing& sharing) {
    return openRegular(path, requestFor(mode), permissions, sharing);
}

Expected<File> File::open(const std::string& path, OpenMode mode, unsigned permissions) {
    Expected<Handle> file = openRegular(path, requestFor(mode), permissions, OpenSharing{});
    if (!file) return file.failure();
    return File(reinterpret_cast<std::intptr_t>(file->release()), path);
}

Expected<File> File::openForReadingHeld(const std::string& path) {
    // Others may read it, but neither write, rename nor delete it.
    Expected<Handle> file =
        openRegular(path, requestFor(OpenMode::readOnly), 0, OpenSharing{FILE_SHARE_READ, 0, false});
    if (!file) return file.failure();
    return File(reinterpret_cast<std::intptr_t>(file->release()), path);
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (isOpen()) ::CloseHandle(handleOf(handle_));
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

File::~File() {
    if (isOpen()) ::CloseHandle(handleOf(handle_));
}

MaybeFailure File::writeAll(std::string_view data) {
    if (!isOpen()) return systemFailure("write", path_, ERROR_INVALID_HANDLE);
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handleOf(handle_), data.data(), chunk, &written, nullptr)) {
            return systemFailure("write", path_, ::GetLastError());
        }
        data.remove_prefix(written);
    }
    return std::nullopt;
}

MaybeFailure File::appendWhole(std::string_view data) {
    if (!isOpen()) return systemFailure("write", path_, ERROR_INVALID_HANDLE);
    LARGE_INTEGER before{};
    if (!::GetFileSizeEx(handleOf(handle_), &before)) return systemFailure("write", path_, ::GetLastError());
    MaybeFailure failure = writeAll(data);
    if (failure) {
        // A handle that appends cannot set the end of the file; one more handle on the same
        // file, for writing, can. Whatever the cut-back meets, the failure of the write is
        // the one to report.
        const Handle cutter(::ReOpenFile(handleOf(handle_), GENERIC_WRITE, shareAll, 0));
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile = before;
        if (cutter) (void)::SetFileInformationByHandle(cutter.get(), FileEndOfFileInfo, &end, sizeof end);
    }
    return failure;
}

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

Expected<std::size_t> File::readAt(std::span<char> buffer, std::uint64_t offset) {
    if (!isOpen()) return systemFailure("read", path_, ERROR_INVALID_HANDLE);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!::ReadFile(handleOf(handle_), buffer.data(), size, &got, &at)) {
        const DWORD error = ::GetLastError();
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

MaybeFailure File::setPermissions(unsigned permissions) {
    if (!isOpen()) return systemFailure("chmod", path_, ERROR_INVALID_HANDLE);
    return setReadOnly(handleOf(handle_), path_, (permissions & 0200) == 0, "chmod");
}

MaybeFailure File::setTimes(std::chrono::system_clock::time_point accessed,
                            std::chrono::system_clock::time_point modified) {
    if (!isOpen()) return systemFailure("chtimes", path_, ERROR_INVALID_HANDLE);
    const FILETIME access = toFileTime(accessed);
    const FILETIME write = toFileTime(modified);
    if (!::SetFileTime(handleOf(handle_), nullptr, &access, &write)) {
        return systemFailure("chtimes", path_, ::GetLastError());
    }
    return std::nullopt;
}

MaybeFailure File::flush() {
    if (!isOpen()) return systemFailure("fsync", path_, ERROR_INVALID_HANDLE);
    if (!::FlushFileBuffers(handleOf(handle_))) return systemFailure("fsync", path_, ::GetLastError());
    return std::nullopt;
}

MaybeFailure File::close() {
    if (!isOpen()) return systemFailure("close", path_, ERROR_INVALID_HANDLE);
    if (!::CloseHandle(handleOf(std::exchange(handle_, -1)))) return systemFailure("close", path_, ::GetLastError());
    return std::nullopt;
}

unsigned fileCreationMask() { return 0; }

NameKind nameKind(const std::string& path) {
    // Opened as itself, for its attributes only: a reparse point is looked at, not followed.
    Handle file(::CreateFileW(apiPath(path).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return isNotFound(::GetLastError()) ? NameKind::none : NameKind::other;
    Expected<OpenFileFacts> facts = factsOf(file.get(), path);
    if (!facts) return NameKind::other;
    if (isReparsePoint(facts->attributes)) return NameKind::linkOrHardLink;
    if (isFolder(facts->attributes) || ::GetFileType(file.get()) != FILE_TYPE_DISK) return NameKind::other;
    return facts->links > 1 ? NameKind::linkOrHardLink : NameKind::soleFile;
}

}  // namespace platform
