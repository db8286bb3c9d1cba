#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fs/file_handles_posix.h"
#include "platform/fs/path_rules.h"
#include "platform/fs/removal.h"

namespace platform {

namespace {

bool isGone(int error) { return error == ENOENT; }

// A folder on the way down: who it is, its names, read when it was entered, and the next
// one to remove. Only the deepest folder is open, so that neither the stack nor the
// descriptors grow with the depth of the tree.
struct Level {
    std::string name;  // in the folder above
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> names;
    std::size_t next = 0;
    std::size_t pathLength = 0;  // of this folder's own path
};

// Removes a folder tree depth first, the way rm -rf does: it goes down by opening each
// folder in the one above without following a link, and comes back up through "..",
// checked against the folder it came from, so that a folder moved meanwhile stops the
// removal instead of taking it somewhere else.
class TreeRemoval {
public:
    TreeRemoval(int top, std::string path) : top_(top), path_(std::move(path)) {}

    MaybeFailure run(const std::string& name) {
        Expected<Descriptor> folder = openFolderNoFollow(top_, name, path_);
        if (!folder) return folder.failure().isNotFound() ? std::nullopt : MaybeFailure(folder.failure());
        if (MaybeFailure failure = enter(std::move(*folder), name)) return failure;
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (level.next < level.names.size()) {
                if (MaybeFailure failure = removeNext(level)) return failure;
            } else if (MaybeFailure failure = leave()) {
                return failure;
            }
        }
        return std::move(firstFailure_);
    }

private:
    // A failure that ends only the removal of one entry; the others still go.
    void note(Failure failure) {
        if (!firstFailure_) firstFailure_ = std::move(failure);
    }

    // Makes `folder` the current one; a failure to know it ends the whole removal.
    MaybeFailure enter(Descriptor folder, const std::string& name) {
        struct stat info {};
        if (::fstat(folder.get(), &info) != 0) return systemFailure("stat", path_, errno);
        Level level;
        level.name = name;
        level.device = info.st_dev;
        level.inode = info.st_ino;
        level.pathLength = path_.size();
        Expected<std::vector<std::string>> names = namesIn(folder, path_);
        if (names) {
            level.names = std::move(*names);
        } else {
            note(names.failure());  // its own removal fails below, the rest still goes
        }
        current_ = std::move(folder);
        levels_.push_back(std::move(level));
        return std::nullopt;
    }

    MaybeFailure removeNext(Level& level) {
        const std::string name = level.names[level.next++];
        path_.resize(level.pathLength);
        path_ += pathSeparator;
        path_ += name;
        struct stat info {};
        if (::fstatat(current_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!isGone(errno)) note(systemFailure("unlinkat", path_, errno));
            return std::nullopt;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (::unlinkat(current_.get(), name.c_str(), 0) != 0 && !isGone(errno)) {
                note(systemFailure("unlinkat", path_, errno));
            }
            return std::nullopt;
        }
        Expected<Descriptor> folder = openFolderNoFollow(current_.get(), name, path_);
        if (!folder) {
            if (!folder.failure().isNotFound()) note(folder.failure());
            return std::nullopt;
        }
        return enter(std::move(*folder), name);
    }

    // Goes up from the exhausted current folder and removes it.
    MaybeFailure leave() {
        const Level done = std::move(levels_.back());
        levels_.pop_back();
        path_.resize(done.pathLength);
        int parent = top_;
        if (!levels_.empty()) {
            Descriptor above(::openat(current_.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat info {};
            if (above.get() < 0 || ::fstat(above.get(), &info) != 0) return systemFailure("open", path_, errno);
            if (info.st_dev != levels_.back().device || info.st_ino != levels_.back().inode) {
                return refusal("unlinkat", path_, "moved while it was being removed");
            }
            current_ = std::move(above);
            parent = current_.get();
        } else {
            current_ = Descriptor();
        }
        if (::unlinkat(parent, done.name.c_str(), AT_REMOVEDIR) != 0 && !isGone(errno)) {
            note(systemFailure("unlinkat", path_, errno));
        }
        return std::nullopt;
    }

    const int top_;
    std::string path_;  // of the entry being removed
    Descriptor current_;
    std::vector<Level> levels_;
    MaybeFailure firstFailure_;
};

struct SplitPath {
    std::string parent;
    std::string name;
    std::string trimmed;
};

SplitPath split(const std::string& path) {
    std::string::size_type end = path.size();
    while (end > 1 && path[end - 1] == pathSeparator) --end;
    std::string trimmed = path.substr(0, end);
    const std::string::size_type slash = trimmed.rfind(pathSeparator);
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    return {std::move(parent), std::move(name), std::move(trimmed)};
}

}  // namespace

MaybeFailure removeAll(const std::string& path) {
    // The parent is taken as given; from the path's last element down no link is followed.
    const SplitPath parts = split(path);
    Descriptor parent(::open(parts.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) {
        if (isGone(errno)) return std::nullopt;
        return systemFailure("unlinkat", path, errno);
    }
    struct stat info {};
    if (::fstatat(parent.get(), parts.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (isGone(errno)) return std::nullopt;
        return systemFailure("unlinkat", parts.trimmed, errno);
    }
    if (S_ISDIR(info.st_mode)) return TreeRemoval(parent.get(), parts.trimmed).run(parts.name);
    if (::unlinkat(parent.get(), parts.name.c_str(), 0) != 0 && !isGone(errno)) {
        return systemFailure("unlinkat", parts.trimmed, errno);
    }
    return std::nullopt;
}

MaybeFailure moveAside(const std::string& path, const std::string& asidePath) {
    if (::rename(path.c_str(), asidePath.c_str()) != 0 && !isGone(errno)) {
        return systemFailure("rename " + path, asidePath, errno);
    }
    return std::nullopt;
}

}  // namespace platform
