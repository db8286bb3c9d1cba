#include <utility>
#include <vector>

#include "platform/fs/file_handles_win32.h"
#include "platform/fs/folder_trail.h"
#include "platform/fs/path_rules.h"

namespace platform {

namespace {

// The full path of the last element of a path, below folders the trail holds.
struct Leaf {
    std::string path;
};

}  // namespace

// CreateFileW takes no folder handle to open relative to, so the leaf is opened by its
// full path; the path cannot be redirected because every folder on it is held without
// delete sharing (it can be neither renamed nor removed) and was no reparse point when
// opened. Only the deepest of them can still become one: a folder turns into a junction
// only while it is empty, and every other held folder holds the next one.
struct FolderTrail::Held {
    std::string folder;
    std::vector<std::string> names;  // the elements of the held folders
    std::vector<Handle> pins;        // one per element of `names`

    Expected<Leaf> walk(std::string_view relative, bool createMissing) {
        const std::string path = folder + pathSeparator + std::string(relative);
        std::vector<std::string_view> elements;
        for (std::size_t start = 0;;) {
            std::size_t end = relative.find(pathSeparator, start);
            const bool last = end == std::string_view::npos;
            if (last) end = relative.size();
            const std::string_view element = relative.substr(start, end - start);
            if (element.empty() || element == "." || element == "..") {
                return systemFailure("open", path, ERROR_INVALID_NAME);
            }
            elements.push_back(element);
            if (last) break;
            start = end + 1;
        }
        const std::size_t depth = elements.size() - 1;
        keepCommonFolders(elements, depth);
        std::string reached = folder;
        for (const std::string& name : names) reached += pathSeparator + name;
        for (std::size_t level = names.size(); level < depth; ++level) {
            reached += pathSeparator;
            reached += elements[level];
            if (createMissing && !::CreateDirectoryW(apiPath(reached).c_str(), nullptr)) {
                const DWORD error = ::GetLastError();
                if (error != ERROR_ALREADY_EXISTS) return systemFailure("mkdir", reached, error);
            }
            Expected<Handle> opened = openFolderPinned(reached);
            if (!opened) return opened.failure();
            names.emplace_back(elements[level]);
            pins.push_back(std::move(*opened));
        }
        return Leaf{path};
    }

    void keepCommonFolders(const std::vector<std::string_view>& elements, std::size_t depth) {
        std::size_t common = 0;
        while (common < names.size() && common < depth && names[common] == elements[common]) ++common;
        names.resize(common);
        pins.resize(common);
        // The deepest held folder may have been emptied and made a junction meanwhile:
        // then it is opened again, which refuses it.
        if (!pins.empty()) {
            Expected<DWORD> attributes = attributesOfHandle(pins.back().get(), folder);
            if (!attributes || isReparsePoint(*attributes)) {
                names.pop_back();
                pins.pop_back();
            }
        }
    }
};

FolderTrail::FolderTrail(std::string folder) : held_(std::make_unique<Held>()) { held_->folder = std::move(folder); }

FolderTrail::~FolderTrail() = default;

std::size_t FolderTrail::sharedFolders(std::string_view relative) const {
    return leadingFoldersShared(held_->names, relative);
}

std::size_t FolderTrail::pathFolders() const { return held_->names.size(); }

std::size_t FolderTrail::heldFolders() const { return held_->pins.size(); }

Expected<PathStatus> FolderTrail::query(std::string_view relative) {
    Expected<Leaf> leaf = held_->walk(relative, false);
    if (!leaf) return leaf.failure();
    Expected<DWORD> attributes = attributesOf(leaf->path);
    if (!attributes) return attributes.failure();
    PathStatus status;
    status.isLink = isReparsePoint(*attributes);
    status.isFolder = isFolder(*attributes) && !status.isLink;
    status.permissions = status.isFolder ? 0777 : (*attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    return status;
}

MaybeFailure FolderTrail::makeFolders(std::string_view relative, unsigned) {
    Expected<Leaf> leaf = held_->walk(relative, true);
    if (!leaf) return leaf.failure();
    if (!::CreateDirectoryW(apiPath(leaf->path).c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        // An existing real folder is what was asked for; a link to one is not.
        if (error == ERROR_ALREADY_EXISTS) {
            Expected<DWORD> attributes = attributesOf(leaf->path);
            if (attributes && isFolder(*attributes) && !isReparsePoint(*attributes)) return std::nullopt;
        }
        return systemFailure("mkdir", leaf->path, error);
    }
    return std::nullopt;
}

Expected<File> FolderTrail::createFile(std::string_view relative, unsigned permissions) {
    Expected<Leaf> leaf = held_->walk(relative, false);
    if (!leaf) return leaf.failure();
    Expected<Handle> file = openRegularForWriting(leaf->path, permissions);
    if (!file) return file.failure();
    return File(reinterpret_cast<std::intptr_t>(file->release()), leaf->path);
}

}  // namespace platform
