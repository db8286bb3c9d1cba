/*
 * Reports no short name, whatever the path and whether or not the file exists.
 */
#include "support/short_name.h"

std::optional<std::string> shortNameOf(const std::string&) { return std::nullopt; }
