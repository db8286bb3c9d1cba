/*
 * Compares the names as UTF-16 through the system's ordinal comparison, whose TRUE argument
 * ignores case.
 */
#include <windows.h>

#include "platform/name_case.h"
#include "platform/wide_text_win32.h"

namespace platform {

bool sameEntryName(std::string_view first, std::string_view second) {
    const std::wstring a = toWide(first);
    const std::wstring b = toWide(second);
    // A failed comparison returns 0, not CSTR_EQUAL, and so counts as different names.
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

}  // namespace platform
