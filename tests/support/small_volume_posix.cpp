/*
 * Mounts a tmpfs with limits on bytes and inodes, and unmounts it only if that mount succeeded.
 */
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "support/small_volume.h"

SmallVolume::SmallVolume(std::string path, std::uint64_t bytes, std::uint64_t entries) : path_(std::move(path)) {
    // The volume's own root folder takes one inode, so 10 entries leave room for at most 9.
    const std::string options =
        "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(entries) + ",mode=0755";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        whyNot_ = "a tmpfs cannot be mounted here (it takes root): " + std::string(std::strerror(errno));
    }
}

SmallVolume::~SmallVolume() {
    // A lazy detach works even while a file on the volume is open, where a plain unmount would
    // fail as busy.
    if (mounted()) ::umount2(path_.c_str(), MNT_DETACH);
}
