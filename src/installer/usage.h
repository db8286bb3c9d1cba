#pragma once
// What the program tells about itself: the usage for --help (and, on standard error, for a
// command line it refuses), and the version for --version. Both name the settings the
// program was built with, so that an administrator can tell builds apart; never the
// status API's function key.
#include <string>

#include "installer/settings.h"

std::string usageText(const BuildSettings& settings);
std::string versionText(const BuildSettings& settings);
// The program's name and version, as --version begins.
std::string versionLine();
