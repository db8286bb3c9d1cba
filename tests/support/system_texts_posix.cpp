/*
 * Translates each kind of error into an errno value and returns the C library's text for it.
 */
#include "support/system_texts.h"

#include <cerrno>
#include <cstring>

std::string systemText(SystemError error) {
    switch (error) {
        case SystemError::noSuchFile:
            return std::strerror(ENOENT);
        case SystemError::notAFolder:
            return std::strerror(ENOTDIR);
        case SystemError::isAFolder:
            return std::strerror(EISDIR);
        // These two share one text, so an expectation cannot tell them apart here.
        case SystemError::notOpen:
        case SystemError::badName:
            return std::strerror(EINVAL);
        case SystemError::alreadyExists:
            return std::strerror(EEXIST);
    }
    // Reached only by a value outside the enumeration. With no default label, compilers can warn
    // about an enumerator left out above.
    return {};
}

std::string searchPathName() { return "$PATH"; }
