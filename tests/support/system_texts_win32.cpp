/*
 * Translates each kind of error into a Windows error code and returns the system's text for it,
 * with fixed words for the one kind that has no code.
 */
#include "support/system_texts.h"

#include <windows.h>

#include "platform/system_error_win32.h"

std::string systemText(SystemError error) {
    switch (error) {
        // This is the code for a missing last element; Windows reports a missing folder on the way
        // to it as ERROR_PATH_NOT_FOUND, with other words.
        case SystemError::noSuchFile:
            return platform::systemErrorText(ERROR_FILE_NOT_FOUND);
        case SystemError::notAFolder:
            return platform::systemErrorText(ERROR_DIRECTORY);
        case SystemError::isAFolder:
            return "is a folder";  // the system has no error of its own for it
        // Unlike on POSIX, this text differs from the one for badName.
        case SystemError::notOpen:
            return platform::systemErrorText(ERROR_INVALID_HANDLE);
        case SystemError::badName:
            return platform::systemErrorText(ERROR_INVALID_NAME);
        case SystemError::alreadyExists:
            return platform::systemErrorText(ERROR_ALREADY_EXISTS);
    }
    return {};
}

std::string searchPathName() { return "%PATH%"; }
