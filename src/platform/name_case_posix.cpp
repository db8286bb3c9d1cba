/*
 * Compares bytes, so names that differ only in case are different.
 */
#include "platform/name_case.h"

namespace platform {

bool sameEntryName(std::string_view first, std::string_view second) { return first == second; }

}  // namespace platform
