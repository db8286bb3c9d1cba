#include "transfer/unzip_bin_pattern.h"

#include "common/std_regex.h"

bool matchesBinPattern(std::string_view entryName) {
    // The dot is spelt [^\n]: an ECMAScript dot would refuse a carriage return too.
    static const std::regex binPattern("([^\\n]sql|[^\\n]bcp|[^\\n]xml)");
    return std::regex_search(entryName.begin(), entryName.end(), binPattern);
}
