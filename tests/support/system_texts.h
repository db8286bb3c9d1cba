#pragma once
// This system's own words for the errors that tests provoke, as the program reports them
// after "operation path: ", so that one expectation holds on every system.
#include <string>

enum class SystemError {
    noSuchFile,     // nothing by that name
    notAFolder,     // a file where a folder was expected
    isAFolder,      // a folder where a file was expected
    notOpen,        // an operation on a file that is not open
    badName,        // a path element that may not be used, such as ".."
    alreadyExists,  // making what is there already
};

std::string systemText(SystemError error);

// How a failed program search names the search path: "$PATH", or "%PATH%" on Windows.
std::string searchPathName();
