#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "platform/fs/file_handles_posix.h"
#include "platform/fs/folder_trail.h"
#include "platform/fs/path_rules.h"

namespace platform {

namespace {

// Enough for every folder of a real dataset's path, few enough that the workers' trails
// together stay far below the usual limit of 1,024 open descriptors at any depth.
constexpr std::size_t mostHeldFolders = 24;

struct HeldFolder {
    std::size_t level;  // index of the folder's element in the trail's path
    Descriptor descriptor;
};

// A cleaned relative path split into its elements; an element that could leave the folder
// is refused.
Expected<std::vector<std::string>> elementsOf(std::string_view relative, const std::string& path) {
    std::vector<std::string> elements;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find(pathSeparator, start);
        if (end == std::string_view::npos) end = relative.size();
        std::string element(relative.substr(start, end - start));
        if (element.empty() || element == "." || element == "..") return systemFailure("open", path, EINVAL);
        elements.push_back(std::move(element));
        start = end + 1;
    }
    return elements;
}

// The open folder that holds the last element of a path, and that element's name.
struct Leaf {
    int folder;
    std::string name;
    std::string path;
};

}  // namespace

struct FolderTrail::Held {
    std::string folder;
    Descriptor root;
    std::vector<std::string> names;  // the elements of the folders the trail went through
    std::deque<HeldFolder> open;     // the deepest of them, deepest last

    // Opens (or reuses) every folder on the way to the last element of `relative`,
    // creating the missing ones when asked.
    Expected<Leaf> walk(std::string_view relative, bool createMissing, unsigned permissions) {
        std::string path = below(folder, relative);
        Expected<std::vector<std::string>> elements = elementsOf(relative, path);
        if (!elements) return elements.failure();
        if (root.get() < 0) {
            root = Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (root.get() < 0) return systemFailure("open", folder, errno);
        }
        const std::size_t depth = elements->size() - 1;
        keepCommonFolders(*elements, depth);
        std::string reached = folder;
        for (const std::string& name : names) reached += pathSeparator + name;
        for (std::size_t level = names.size(); level < depth; ++level) {
            const std::string& name = (*elements)[level];
            reached += pathSeparator + name;
            const int parent = deepest();
            if (createMissing && ::mkdirat(parent, name.c_str(), permissions) != 0 && errno != EEXIST) {
                return systemFailure("mkdir", reached, errno);
            }
            Expected<Descriptor> next = openFolderNoFollow(parent, name, reached);
            if (!next) return next.failure();
            names.push_back(name);
            open.push_back(HeldFolder{level, std::move(*next)});
            if (open.size() > mostHeldFolders) open.pop_front();
        }
        return Leaf{deepest(), std::move(elements->back()), std::move(path)};
    }

    // Keeps the folders that the path to the next leaf shares with the trail, as far as
    // the trail still holds them open; the rest of the way is walked again.
    void keepCommonFolders(const std::vector<std::string>& elements, std::size_t depth) {
        std::size_t common = 0;
        while (common < names.size() && common < depth && names[common] == elements[common]) ++common;
        while (!open.empty() && open.back().level >= common) open.pop_back();
        names.resize(open.empty() ? 0 : open.back().level + 1);
    }

    int deepest() const { return open.empty() ? root.get() : open.back().descriptor.get(); }
};

FolderTrail::FolderTrail(std::string folder) : held_(std::make_unique<Held>()) { held_->folder = std::move(folder); }

FolderTrail::~FolderTrail() = default;

std::size_t FolderTrail::sharedFolders(std::string_view relative) const {
    return leadingFoldersShared(held_->names, relative);
}

std::size_t FolderTrail::pathFolders() const { return held_->names.size(); }

std::size_t FolderTrail::heldFolders() const { return held_->open.size(); }

Expected<PathStatus> FolderTrail::query(std::string_view relative) {
    // A missing folder on the way fails as not found, as the leaf itself does.
    Expected<Leaf> leaf = held_->walk(relative, false, 0);
    if (!leaf) return leaf.failure();
    struct stat info {};
    if (::fstatat(leaf->folder, leaf->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return systemFailure("stat", leaf->path, errno);
    }
    PathStatus status;
    status.isFolder = S_ISDIR(info.st_mode);
    status.isLink = S_ISLNK(info.st_mode);
    status.permissions = info.st_mode & 0777;
    return status;
}

MaybeFailure FolderTrail::makeFolders(std::string_view relative, unsigned permissions) {
    Expected<Leaf> leaf = held_->walk(relative, true, permissions);
    if (!leaf) return leaf.failure();
    if (::mkdirat(leaf->folder, leaf->name.c_str(), permissions) != 0) {
        const int error = errno;
        struct stat info {};
        // An existing real folder is what was asked for; a link to one is not.
        if (error == EEXIST && ::fstatat(leaf->folder, leaf->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode)) {
            return std::nullopt;
        }
        return systemFailure("mkdir", leaf->path, error);
    }
    return std::nullopt;
}

Expected<File> FolderTrail::createFile(std::string_view relative, unsigned permissions) {
    Expected<Leaf> leaf = held_->walk(relative, false, 0);
    if (!leaf) return leaf.failure();
    const int at = leaf->folder;
    const char* name = leaf->name.c_str();
    // Looked at first, so that a link, a FIFO or a device is named for what it is; the
    // open itself still refuses a link and cannot block on a FIFO swapped in meanwhile.
    struct stat info {};
    if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
        return notOpenable("open", leaf->path, info.st_mode);
    }
    Descriptor descriptor(::openat(at, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, permissions));
    if (descriptor.get() < 0) {
        const int error = errno;
        if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
            return notOpenable("open", leaf->path, info.st_mode);
        }
        return systemFailure("open", leaf->path, error);
    }
    // Truncated only once it is known to be a regular file of no other name.
    if (MaybeFailure refused = emptySoleRegularFile(descriptor.get(), leaf->path)) return *refused;
    return File(static_cast<std::intptr_t>(descriptor.release()), leaf->path);
}

}  // namespace platform
