/*
 * Builds child paths and moves held folders, alike for both platforms: a move passes the handle
 * on, so that a single object closes it.
 */
#include "platform/fs/folder_held.h"

#include <utility>

#include "platform/fs/path_rules.h"

namespace platform {

std::string HeldFolder::pathOf(std::string_view name) const { return path_ + pathSeparator + std::string(name); }

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    // The handle held here until now goes to `other`, whose destructor closes it.
    std::swap(handle_, other.handle_);
    std::swap(path_, other.path_);
    return *this;
}

}  // namespace platform
