#include <gtest/gtest.h>

#include "support/other_account.h"

// Wine keeps no owners of its own: every file belongs to the one Unix user that runs it.
bool otherAccountAvailable() { return false; }

std::string otherAccountName() { return ""; }

void giveToOtherAccount(const std::string& path) { ADD_FAILURE() << "no other account to give " << path << " to"; }
