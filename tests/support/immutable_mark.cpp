/*
 * Runs chattr through the shell and lifts the mark only if setting it had succeeded.
 */
#include "support/immutable_mark.h"

#include <cstdlib>

ImmutableMark::ImmutableMark(std::string path) : path_(std::move(path)) {
    marked_ = std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0;
}

ImmutableMark::~ImmutableMark() {
    if (marked_) (void)std::system(("chattr -i '" + path_ + "' 2>/dev/null").c_str());
}
