/*
 * Turns paths into the form the Windows calls take, builds failures that keep the system's code,
 * and reads or changes files through open handles. apiPath stands before each call here that takes
 * a path, so long paths work without the callers' help. Questions about an open file are put to
 * its handle rather than its path, so the answer belongs to the object that was opened even if the
 * name has since changed hands.
 */
#include <cstddef>
#include <utility>

#include "platform/fs/file_handles_win32.h"
#include "platform/fs/path_rules.h"
#include "platform/system_error_win32.h"
#include "platform/wide_text_win32.h"

namespace platform {

namespace {

// A folder path must leave room for an 8.3 file name below it.
constexpr std::size_t plainFolderLimit = MAX_PATH - 12;

}  // namespace

std::wstring apiPath(const std::string& path) {
    std::wstring wide = toWide(path);
    // The limit is 260 - 12 = 248 UTF-16 units: a path of 247 goes through as it is, one of 248 is
    // given the long form, and one already prefixed is left alone.
    if (wide.size() < plainFolderLimit || wide.starts_with(L"\\\\?\\")) return wide;
    // The prefix switches off the system's own path parsing, so the path must first be made
    // absolute and its "." and ".." resolved. The first call returns the size with the terminator,
    // the second the length without it: for "C:\a" 5, then 4, to which resize trims.
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
    // A share's two leading separators give way to the prefix: "\\server\share\x" becomes
    // "\\?\UNC\server\share\x".
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

Failure systemFailure(std::string_view operation, const std::string& path, DWORD error) {
    return Failure(std::string(operation) + " " + path + ": " + systemErrorText(error), error);
}

Failure refusal(std::string_view operation, const std::string& path, std::string_view why) {
    return Failure(std::string(operation) + " " + path + ": " + std::string(why));
}

Expected<BY_HANDLE_FILE_INFORMATION> informationOf(HANDLE handle, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle, &information)) return systemFailure("stat", path, ::GetLastError());
    return information;
}

Expected<DWORD> attributesOfHandle(HANDLE handle, const std::string& path) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        return systemFailure("stat", path, ::GetLastError());
    }
    return tag.FileAttributes;
}

Expected<OpenFileFacts> factsOf(HANDLE handle, const std::string& path) {
    Expected<DWORD> attributes = attributesOfHandle(handle, path);
    if (!attributes) return attributes.failure();
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
        return systemFailure("stat", path, ::GetLastError());
    }
    return OpenFileFacts{*attributes, standard.NumberOfLinks, static_cast<std::uint64_t>(standard.EndOfFile.QuadPart)};
}

Failure notOpenable(const std::string& path, DWORD attributes) {
    // Asked before isFolder, because a link to a folder can carry both attributes.
    if (isReparsePoint(attributes)) return refusal("open", path, "a link, not followed");
    if (isFolder(attributes)) return refusal("open", path, "is a folder");
    return refusal("open", path, "not a regular file");
}

// Opens a folder as itself, refusing a reparse point in its place.
Expected<Handle> openFolderPinned(const std::string& path) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target; without it the
    // check below would see the target's attributes and let the link pass.
    Handle folder(::CreateFileW(apiPath(path).c_str(), FILE_READ_ATTRIBUTES, sharePinned, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder) return systemFailure("open", path, ::GetLastError());
    Expected<DWORD> attributes = attributesOfHandle(folder.get(), path);
    if (!attributes) return attributes.failure();
    if (isReparsePoint(*attributes)) return refusal("open", path, "a link, not followed");
    if (!isFolder(*attributes)) return systemFailure("open", path, ERROR_DIRECTORY);
    return folder;
}

Expected<DWORD> attributesOf(const std::string& path) {
    // Reports a link's own attributes, not its target's, which folderBytes relies on to leave
    // links unentered.
    const DWORD attributes = ::GetFileAttributesW(apiPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return systemFailure("stat", path, ::GetLastError());
    return attributes;
}

MaybeFailure setReadOnly(HANDLE handle, const std::string& path, bool readOnly, std::string_view operation) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return systemFailure(operation, path, ::GetLastError());
    }
    DWORD attributes = basic.FileAttributes;
    attributes = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~FILE_ATTRIBUTE_READONLY;
    if (attributes == basic.FileAttributes) return std::nullopt;
    FILE_BASIC_INFO change{};  // zero times stay as they are
    // Zero attributes would mean "no change", just as zero times do. A file whose only attribute
    // is read-only (0x1) comes to 0 when that is cleared, so FILE_ATTRIBUTE_NORMAL is sent
    // instead.
    change.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change)) {
        return systemFailure(operation, path, ::GetLastError());
    }
    return std::nullopt;
}

Expected<std::vector<std::string>> namesIn(HANDLE folder, const std::string& path) {
    std::vector<std::string> names;
    // Static to keep 64 KiB off the stack, and one per thread so that parallel listings don't
    // overwrite each other; the names are copied out before the next call refills it.
    alignas(FILE_FULL_DIR_INFO) static thread_local std::byte buffer[64 * 1024];
    // The first request starts from the beginning, even if the handle was listed before; the later
    // ones must continue, or the first batch would come back forever.
    FILE_INFO_BY_HANDLE_CLASS request = FileFullDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(folder, request, buffer, sizeof buffer)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_NO_MORE_FILES) return names;
            return systemFailure("readdirent", path, error);
        }
        request = FileFullDirectoryInfo;
        for (const std::byte* at = buffer;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
            // FileNameLength counts bytes and the name has no terminator: 10 bytes are 5
            // characters.
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") names.push_back(toUtf8(name));
            // A zero offset ends this batch, not the listing; that ends with ERROR_NO_MORE_FILES.
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
}

}  // namespace platform
