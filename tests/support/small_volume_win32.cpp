/*
 * Mounts nothing and sets the reason at once, so mounted() is false from the start.
 */
#include "support/small_volume.h"

#include <utility>

SmallVolume::SmallVolume(std::string path, std::uint64_t, std::uint64_t)
    : path_(std::move(path)), whyNot_("Windows mounts no small file system for a test") {}

SmallVolume::~SmallVolume() = default;
