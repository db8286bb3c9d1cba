#pragma once
// A second local account, for tests of what another user of the workstation can do: a
// test that runs as the superuser gives files and folders to it. Where the test cannot
// (not the superuser, or Windows under Wine), there is none and such tests are skipped.
#include <string>

// Whether files can be given to the other account here.
bool otherAccountAvailable();
// The other account's name, as the system writes it.
std::string otherAccountName();
// Gives `path` itself (a link is not followed) to the other account.
void giveToOtherAccount(const std::string& path);
