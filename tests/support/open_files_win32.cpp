/*
 * Reports no count, so callers must handle an empty result.
 */
#include "support/open_files.h"

std::optional<long> openFileCount() { return std::nullopt; }
