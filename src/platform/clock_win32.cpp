/*
 * Reads the wall clock in the user's time zone through the Windows API.
 */
#include <windows.h>

#include "platform/clock.h"

namespace platform {

LocalTime localNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace platform
