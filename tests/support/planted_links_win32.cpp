/*
 * Plants links with the Windows calls and finds out by experiment whether they work. Each probe
 * plants a link in a temporary folder, checks what the system then reports, and keeps the answer
 * for the rest of the process. The planting functions turn a refused call into an exception with
 * the system's error text, and systemMakesLinks() relies on that exception.
 */
#include "support/planted_links.h"

#include <windows.h>

#include <stdexcept>

#include "support/temp_folder.h"

#include "platform/system_error_win32.h"
#include "platform/wide_text_win32.h"

namespace {

// The standard library of this toolchain cannot make links on Windows; the system can,
// without privileges where developer mode (or Wine) allows it.
void plantLink(const std::string& target, const std::string& link, DWORD flags) {
    if (!CreateSymbolicLinkW(platform::toWide(link).c_str(), platform::toWide(target).c_str(),
                             flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        throw std::runtime_error("cannot make the link " + link + ": " + platform::lastErrorText());
    }
}

bool isLink(const std::string& path) {
    // Reads the attributes of the link itself, not of its target. A missing path yields
    // INVALID_FILE_ATTRIBUTES, which has all bits set and must be excluded before the bit test.
    const DWORD attributes = GetFileAttributesW(platform::toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool systemMakesLinks() {
    static const bool makesLinks = [] {
        const TempFolder probe;
        const std::string link = probe / "link";
        try {
            // The link points to the folder that contains it, so no separate target is needed.
            plantFolderLink(probe.path(), link);
        } catch (const std::runtime_error&) {
            return false;
        }
        // Success of the call is not enough: the link must really be there.
        const bool made = isLink(link);
        // Removes the link and not the folder it points to, so no loop is left behind for the
        // cleanup of the probe folder.
        RemoveDirectoryW(platform::toWide(link).c_str());
        return made;
    }();
    return makesLinks;
}

void plantFolderLink(const std::string& target, const std::string& link) {
    plantLink(target, link, SYMBOLIC_LINK_FLAG_DIRECTORY);
}

void plantFileLink(const std::string& target, const std::string& link) { plantLink(target, link, 0); }

namespace {

// The number of names the file has, or 0 when it cannot be opened or read, a value no existing
// file reports.
DWORD linkCountOf(const std::string& path) {
    HANDLE file =
        CreateFileW(platform::toWide(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool read = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    return read ? information.nNumberOfLinks : 0;
}

}  // namespace

bool systemMakesHardLinks() {
    static const bool makesHardLinks = [] {
        const TempFolder probe;
        writeTextFile(probe / "file", "x");
        // The count must be exactly 2, the original name and the new one; a call that claims
        // success but makes nothing leaves it at 1.
        return CreateHardLinkW(platform::toWide(probe / "link").c_str(), platform::toWide(probe / "file").c_str(),
                               nullptr) &&
               linkCountOf(probe / "file") == 2;
    }();
    return makesHardLinks;
}

void plantHardLink(const std::string& target, const std::string& link) {
    if (!CreateHardLinkW(platform::toWide(link).c_str(), platform::toWide(target).c_str(), nullptr)) {
        throw std::runtime_error("cannot make the hard link " + link + ": " + platform::lastErrorText());
    }
}

bool systemHasFifos() { return false; }

// A std::logic_error is not a std::runtime_error, so a handler for refused links does not catch
// this misuse.
void plantFifo(const std::string& path) { throw std::logic_error("this system has no FIFOs: " + path); }
