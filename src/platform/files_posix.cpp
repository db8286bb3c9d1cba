/*
 * Implements file and folder operations on POSIX descriptors, turning a failed system call into a
 * Failure that names the operation and the path. Functions that take a folder and a relative path
 * split the path into elements and walk it one open folder at a time, so that no link below the
 * starting folder is followed; the last element is then handled relative to its open parent.
 * Removal works the same way, recursing from an open folder into its entries. Descriptors held by
 * Descriptor, File and FolderListing close themselves, and release hands one over from the first
 * to the second.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace platform {

namespace {

// The error comes in as a number instead of being read from errno here, because building the text
// may itself change errno.
Failure systemFailure(std::string_view operation, const std::string& path, int error) {
    return Failure(std::string(operation) + " " + path + ": " + std::strerror(error));
}

Failure refusal(std::string_view operation, const std::string& path, std::string_view why) {
    return Failure(std::string(operation) + " " + path + ": " + std::string(why));
}

// O_NONBLOCK keeps a FIFO planted at the path from blocking the open; only regular
// files pass the check after it. Writing never goes through a link at the path itself.
int openFlags(OpenMode mode) {
    // O_CLOEXEC keeps the descriptor from being inherited by a program that this process starts.
    constexpr int common = O_CLOEXEC | O_NONBLOCK;
    constexpr int writing = common | O_NOFOLLOW;
    switch (mode) {
        // Reading has no O_NOFOLLOW, so a link at the path is followed and its target is what gets
        // opened.
        case OpenMode::readOnly: return O_RDONLY | common;
        case OpenMode::appendReadWrite: return O_RDWR | O_CREAT | O_APPEND | writing;
        case OpenMode::createTruncateReadWrite: return O_RDWR | O_CREAT | O_TRUNC | writing;
        case OpenMode::createTruncateWriteOnly: return O_WRONLY | O_CREAT | O_TRUNC | writing;
    }
    // Reached only by a value that matches no case; it opens for reading, which creates and
    // truncates nothing.
    return O_RDONLY | common;
}

timespec toTimespec(std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    // The cast truncates toward zero, so a time before 1970 can leave a negative remainder, while
    // a timespec needs nanoseconds from 0 to 999999999. For example, -1.5 s splits into -1 s and
    // -500000000 ns, which the step below turns into -2 s and +500000000 ns.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    if (nanoseconds.count() < 0) {
        seconds -= std::chrono::seconds(1);
        nanoseconds += std::chrono::seconds(1);
    }
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

// An open descriptor, closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    // Swaps instead of closing: the descriptor held before moves into `other` and is closed when
    // that one is destroyed.
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        // 0 is a valid descriptor, so only a negative value means that nothing is held.
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    int get() const { return descriptor_; }
    // Gives up ownership: the caller must close the descriptor from here on.
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// The failure for something at `path` that is not what may be opened there: a link is
// named as such, so that the log says why it was refused.
Failure notOpenable(std::string_view operation, const std::string& path, mode_t type) {
    if (S_ISLNK(type)) return refusal(operation, path, "a link, not followed");
    // Opening a folder for reading succeeds on POSIX, so the usual "is a directory" error is made
    // here by hand.
    if (S_ISDIR(type)) return systemFailure(operation, path, EISDIR);
    return refusal(operation, path, "not a regular file");
}

// Opening a link with O_NOFOLLOW fails with ELOOP, and with O_DIRECTORY possibly with
// ENOTDIR; the element's own status tells which it was.
Failure folderOpenFailure(int parent, const std::string& name, const std::string& path, int error) {
    // Looks at the element again only to choose the wording; whatever it finds, the open has
    // already failed. If the element is no link by now, the first error is reported.
    struct stat info {};
    if ((error == ELOOP || error == ENOTDIR) && ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
        return refusal("open", path, "a link, not followed");
    }
    return systemFailure("open", path, error);
}

// Opens one element inside the open folder `parent`; `path` serves only for messages. Since `name`
// is a single element, O_NOFOLLOW covers all of the lookup; in a longer path it would guard just
// the last element.
Expected<Descriptor> openFolderNoFollow(int parent, const std::string& name, const std::string& path) {
    const int descriptor = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        Failure failure = folderOpenFailure(parent, name, path, error);
        errno = error;  // for the caller that tells a missing folder apart
        return failure;
    }
    return Descriptor(descriptor);
}

// Splits a cleaned relative path; an element that could leave the folder is refused.
Expected<std::vector<std::string>> elementsOf(std::string_view relative, const std::string& path) {
    std::vector<std::string> elements;
    std::size_t start = 0;
    // With `<=` a trailing separator yields one more, empty element, which is refused, as are an
    // empty path and a leading or doubled separator. "a/b" gives "a" from 0 to 1 and "b" from 2 to
    // 3, then start is 4 and the loop ends. A successful result thus holds at least one element.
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

std::string below(const std::string& folder, std::string_view relative) {
    return folder + pathSeparator + std::string(relative);
}

// The folder that holds the last element of `relative`, reached without following a
// link, and that element's name.
struct Parent {
    Descriptor folder;
    std::string leaf;
};

// `error` receives the errno of a failed walk.
Expected<Parent> openParent(const std::string& folder, std::string_view relative, bool createMissing,
                            unsigned permissions, int* error = nullptr) {
    const std::string path = below(folder, relative);
    // A refused path leaves `error` untouched, so a caller that set it to 0 can tell this from a
    // failed system call.
    Expected<std::vector<std::string>> elements = elementsOf(relative, path);
    if (!elements) return elements.failure();
    // The starting folder is opened without O_NOFOLLOW: it may itself be a link, and only what
    // lies below it is held to the rule.
    Descriptor current(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.get() < 0) {
        if (error != nullptr) *error = errno;
        return systemFailure("open", folder, errno);
    }
    std::string reached = folder;
    // Stops before the last element, which becomes the leaf. For "a/b/c" the loop enters a and b
    // and returns b's descriptor with "c"; for "c" alone it does not run and the parent is the
    // starting folder.
    for (std::size_t i = 0; i + 1 < elements->size(); ++i) {
        const std::string& name = (*elements)[i];
        reached += pathSeparator + name;
        // EEXIST is accepted without asking what is there: the open that follows refuses anything
        // but a real folder.
        if (createMissing && ::mkdirat(current.get(), name.c_str(), permissions) != 0 && errno != EEXIST) {
            if (error != nullptr) *error = errno;
            return systemFailure("mkdir", reached, errno);
        }
        Expected<Descriptor> next = openFolderNoFollow(current.get(), name, reached);
        if (!next) {
            // Relies on openFolderNoFollow having put errno back after it looked at the element.
            if (error != nullptr) *error = errno;
            return next.failure();
        }
        // The folder one level up moves into `next` and is closed at the end of this round, so the
        // walk never holds more than two levels open.
        current = std::move(*next);
    }
    return Parent{std::move(current), std::move(elements->back())};
}

// While removing, an entry that has vanished already is as good as removed, so a concurrent
// deletion does not count as a failure.
bool isGone(int error) { return error == ENOENT; }

MaybeFailure removeFolderContents(int folder, const std::string& path);

// Removes `name` in the open folder `parent`; a folder is entered without following a
// link, and a link is removed itself.
MaybeFailure removeBelow(int parent, const std::string& name, const std::string& path) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (isGone(errno)) return std::nullopt;
        return systemFailure("unlinkat", path, errno);
    }
    // Removal goes on after a failure so that as much as possible goes, and the first failure is
    // kept. The later "not empty" error of the folder around it would only hide the cause.
    MaybeFailure firstFailure;
    if (S_ISDIR(info.st_mode)) {
        Expected<Descriptor> folder = openFolderNoFollow(parent, name, path);
        if (!folder) return folder.failure();
        firstFailure = removeFolderContents(folder->get(), path);
    }
    // unlinkat removes a folder only with AT_REMOVEDIR, and anything else only without it. A link
    // has its own type here, so it takes the second way and its target stays.
    const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
    if (::unlinkat(parent, name.c_str(), flags) != 0 && !isGone(errno) && !firstFailure) {
        return systemFailure("unlinkat", path, errno);
    }
    return firstFailure;
}

MaybeFailure removeFolderContents(int folder, const std::string& path) {
    // The listing gets a descriptor of its own, since closedir closes it.
    const int listed = ::dup(folder);
    if (listed < 0) return systemFailure("open", path, errno);
    DIR* listing = ::fdopendir(listed);
    if (listing == nullptr) {
        const int error = errno;
        ::close(listed);
        return systemFailure("open", path, error);
    }
    // All names are collected and the listing is closed before anything is removed: deleting
    // entries during readdir could disturb the listing, and a listing left open would cost one
    // more descriptor at each level of the recursion.
    std::vector<std::string> names;
    MaybeFailure firstFailure;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // must be cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            // The names read before the error are still removed below.
            if (errno != 0) firstFailure = systemFailure("readdirent", path, errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        MaybeFailure failure = removeBelow(folder, name, path + pathSeparator + name);
        if (failure && !firstFailure) firstFailure = std::move(failure);
    }
    return firstFailure;
}

}  // namespace

PathQuery queryPath(const std::string& path) {
    struct stat info {};
    // stat follows links: a link to a folder counts as a folder, and a link whose target is
    // missing as not found.
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        PathQuery query;
        query.kind = error == ENOENT ? PathQuery::Kind::notFound : PathQuery::Kind::failed;
        // Set for notFound as well, so a caller for whom a missing path is an error has its text
        // at hand.
        query.failure = systemFailure("stat", path, error);
        return query;
    }
    PathQuery query;
    query.kind = PathQuery::Kind::exists;
    query.status.isFolder = S_ISDIR(info.st_mode);
    query.status.permissions = info.st_mode & 0777;
    return query;
}

PathQuery queryPathBelow(const std::string& folder, std::string_view relative) {
    const std::string path = below(folder, relative);
    PathQuery query;
    // Stays 0 when the relative path itself is refused, which makes the result `failed` and not
    // `notFound`.
    int error = 0;
    Expected<Parent> parent = openParent(folder, relative, false, 0, &error);
    if (!parent) {
        // A missing folder on the way means nothing is there; anything else is a failure.
        query.kind = error == ENOENT ? PathQuery::Kind::notFound : PathQuery::Kind::failed;
        query.failure = parent.failure();
        return query;
    }
    struct stat info {};
    // Unlike queryPath, this reports a link at the last element as itself: it exists and is not a
    // folder, even when it points to one.
    if (::fstatat(parent->folder.get(), parent->leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        query.kind = error == ENOENT ? PathQuery::Kind::notFound : PathQuery::Kind::failed;
        query.failure = systemFailure("stat", path, error);
        return query;
    }
    query.kind = PathQuery::Kind::exists;
    query.status.isFolder = S_ISDIR(info.st_mode);
    query.status.permissions = info.st_mode & 0777;
    return query;
}

Expected<File> File::open(const std::string& path, OpenMode mode, unsigned permissions) {
    // `permissions` matters only when the open creates the file, and the process's umask is taken
    // off it.
    Descriptor descriptor(::open(path.c_str(), openFlags(mode), permissions));
    if (descriptor.get() < 0) {
        const int error = errno;
        struct stat info {};
        // lstat shows the path itself, so a link that O_NOFOLLOW refused is named as a link
        // instead of with the bare ELOOP text.
        if (error == ELOOP && ::lstat(path.c_str(), &info) == 0) return notOpenable("open", path, info.st_mode);
        return systemFailure("open", path, error);
    }
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) return systemFailure("open", path, errno);
    // Checked on the open descriptor, not on the path, so the answer holds for the very file that
    // will be used.
    if (!S_ISREG(info.st_mode)) return notOpenable("open", path, info.st_mode);
    return File(descriptor.release(), path);
}

Expected<File> File::createBelow(const std::string& folder, std::string_view relative, unsigned permissions) {
    const std::string path = below(folder, relative);
    // Missing folders on the way are not created here; makeFoldersBelow must have made them,
    // otherwise this fails.
    Expected<Parent> parent = openParent(folder, relative, false, 0);
    if (!parent) return parent.failure();
    const int at = parent->folder.get();
    // Points into `parent`, which has to stay alive and unmoved until the function ends.
    const char* leaf = parent->leaf.c_str();
    // Looked at first, so that a link, a FIFO or a device is named for what it is; the
    // open itself still refuses a link and cannot block on a FIFO swapped in meanwhile.
    struct stat info {};
    if (::fstatat(at, leaf, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
        return notOpenable("open", path, info.st_mode);
    }
    Descriptor descriptor(
        ::openat(at, leaf, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, permissions));
    if (descriptor.get() < 0) {
        const int error = errno;
        // Looked at again because the entry may have changed between the first check and the open.
        if (::fstatat(at, leaf, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
            return notOpenable("open", path, info.st_mode);
        }
        return systemFailure("open", path, error);
    }
    if (::fstat(descriptor.get(), &info) != 0) return systemFailure("open", path, errno);
    if (!S_ISREG(info.st_mode)) return notOpenable("open", path, info.st_mode);
    // Truncated only once it is known to be a regular file.
    if (::ftruncate(descriptor.get(), 0) != 0) return systemFailure("open", path, errno);
    return File(descriptor.release(), path);
}

// -1 marks the source as closed, so its destructor leaves the descriptor to the new owner.
File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (isOpen()) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

File::~File() {
    if (isOpen()) ::close(static_cast<int>(handle_));
}

MaybeFailure File::writeAll(std::string_view data) {
    if (!isOpen()) return systemFailure("write", path_, EINVAL);
    while (!data.empty()) {
        // write may take fewer bytes than asked; the rest goes in the next round. After a failure,
        // the part already written stays in the file.
        const ssize_t written = ::write(static_cast<int>(handle_), data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return systemFailure("write", path_, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

// May return fewer bytes than the buffer holds; 0 for a buffer that is not empty means the end of
// the file.
Expected<std::size_t> File::read(std::span<char> buffer) {
    if (!isOpen()) return systemFailure("read", path_, EINVAL);
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return systemFailure("read", path_, errno);
    }
}

// pread leaves the file position alone, so these reads do not disturb a sequence of read calls on
// the same file.
Expected<std::size_t> File::readAt(std::span<char> buffer, std::uint64_t offset) {
    if (!isOpen()) return systemFailure("read", path_, EINVAL);
    for (;;) {
        const ssize_t got =
            ::pread(static_cast<int>(handle_), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return systemFailure("read", path_, errno);
    }
}

Expected<std::uint64_t> File::size() const {
    struct stat info {};
    if (!isOpen()) return systemFailure("stat", path_, EINVAL);
    if (::fstat(static_cast<int>(handle_), &info) != 0) return systemFailure("stat", path_, errno);
    return static_cast<std::uint64_t>(info.st_size);
}

MaybeFailure File::setPermissions(unsigned permissions) {
    if (!isOpen()) return systemFailure("chmod", path_, EINVAL);
    // fchmod sets the bits exactly as given; the umask that narrows them at creation does not
    // apply.
    if (::fchmod(static_cast<int>(handle_), permissions) != 0) return systemFailure("chmod", path_, errno);
    return std::nullopt;
}

MaybeFailure File::setTimes(std::chrono::system_clock::time_point accessed,
                            std::chrono::system_clock::time_point modified) {
    if (!isOpen()) return systemFailure("chtimes", path_, EINVAL);
    // futimens expects the access time first and the modification time second.
    const timespec times[2] = {toTimespec(accessed), toTimespec(modified)};
    if (::futimens(static_cast<int>(handle_), times) != 0) return systemFailure("chtimes", path_, errno);
    return std::nullopt;
}

MaybeFailure File::close() {
    if (!isOpen()) return systemFailure("close", path_, EINVAL);
    // The handle is given up before the result is known, so neither a second close nor the
    // destructor can close a number that may by then belong to another file. For the same reason
    // EINTR is not retried: on Linux the descriptor is gone even then.
    const int result = ::close(static_cast<int>(std::exchange(handle_, -1)));
    if (result != 0 && errno != EINTR) return systemFailure("close", path_, errno);
    return std::nullopt;
}

MaybeFailure makeFolder(const std::string& path, unsigned permissions) {
    // An existing folder is a failure here (EEXIST), unlike in makeFoldersBelow.
    if (::mkdir(path.c_str(), permissions) != 0) return systemFailure("mkdir", path, errno);
    return std::nullopt;
}

MaybeFailure makeFoldersBelow(const std::string& folder, std::string_view relative, unsigned permissions) {
    // Creates and enters all elements but the last; the code below makes the last one. Folders
    // made before a failure stay.
    Expected<Parent> parent = openParent(folder, relative, true, permissions);
    if (!parent) return parent.failure();
    const std::string path = below(folder, relative);
    if (::mkdirat(parent->folder.get(), parent->leaf.c_str(), permissions) != 0) {
        const int error = errno;
        struct stat info {};
        // An existing real folder is what was asked for; a link to one is not.
        if (error == EEXIST && ::fstatat(parent->folder.get(), parent->leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode)) {
            return std::nullopt;
        }
        return systemFailure("mkdir", path, error);
    }
    return std::nullopt;
}

MaybeFailure renameReplacing(const std::string& from, const std::string& to) {
    // rename replaces an existing file in one step, so others see the old or the new one. It
    // cannot cross file systems.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return Failure("rename " + from + " " + to + ": " + std::strerror(errno));
    }
    return std::nullopt;
}

unsigned fileCreationMask() {
    // Read once from the process status: setting the mask to read it would race with
    // files that other threads create meanwhile.
    static const unsigned mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            unsigned value = 0;
            // The line reads like "Umask: 0022"; %o takes the octal digits, giving 022, and the
            // space in the format also matches a tab. Lines that do not begin with "Umask:"
            // convert nothing.
            if (std::sscanf(line.c_str(), "Umask: %o", &value) == 1) return value & 0777;
        }
        // Used only where no such line can be read. The mask can be read only by setting it, so it
        // is 022 for a moment and then put back.
        const mode_t previous = ::umask(022);
        ::umask(previous);
        return static_cast<unsigned>(previous) & 0777;
    }();
    return mask;
}

Expected<FolderListing> FolderListing::open(const std::string& path) {
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return systemFailure("open", path, errno);
    return FolderListing(folder, path);
}

FolderListing::FolderListing(FolderListing&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
    // Without this, both objects would close the same listing.
    other.handle_ = nullptr;
}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::closedir(static_cast<DIR*>(handle_));
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = nullptr;
    }
    return *this;
}

FolderListing::~FolderListing() {
    if (handle_ != nullptr) ::closedir(static_cast<DIR*>(handle_));
}

// Reads on from the listing's current position to its end, so a second call finds no more names.
// The order is the file system's own, and an error discards the names read so far.
Expected<std::vector<std::string>> FolderListing::names() {
    std::vector<std::string> names;
    DIR* folder = static_cast<DIR*>(handle_);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            if (errno != 0) return systemFailure("readdirent", path_, errno);
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

MaybeFailure removeAll(const std::string& path) {
    // The parent is taken as given; from the path's last element down no link is followed.
    std::string::size_type end = path.size();
    while (end > 1 && path[end - 1] == pathSeparator) --end;
    const std::string trimmed = path.substr(0, end);
    // Splits the path so that its last element can be removed relative to its open parent. "/a/b/"
    // is trimmed to "/a/b" and gives "/a" and "b"; "/x" gives "/" and "x"; "x" gives "." and "x".
    const std::string::size_type slash = trimmed.rfind(pathSeparator);
    const std::string parentPath = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    Descriptor parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) {
        // With no parent folder there is nothing at the path either, which counts as success.
        if (isGone(errno)) return std::nullopt;
        return systemFailure("unlinkat", path, errno);
    }
    return removeBelow(parent.get(), name, trimmed);
}

}  // namespace platform
