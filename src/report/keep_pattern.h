#pragma once
// Which entries at the top of the map folder outlast an install: the log folder, the
// folders of both dataset letters and the imagery.
#include <string>

// True when `name` holds LOGS, ADATASET or BDATASET as a whole word (a word being a run of
// ASCII letters, digits and underscores), or IMAGERY anywhere; case-sensitive.
bool isLastingEntry(const std::string& name);
