/*
 * Uses user and group 65534 as the other account, which requires an effective user id of 0; a
 * failed lchown is recorded as a test failure.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/other_account.h"

namespace {

// The unprivileged account that every POSIX system has.
constexpr uid_t nobody = 65534;

}  // namespace

bool otherAccountAvailable() { return ::geteuid() == 0; }

std::string otherAccountName() { return "nobody"; }

void giveToOtherAccount(const std::string& path) {
    if (::lchown(path.c_str(), nobody, nobody) != 0) ADD_FAILURE() << "lchown " << path << ": " << std::strerror(errno);
}
