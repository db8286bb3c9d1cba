#pragma once
// Sends the process's standard output to a file for as long as it lives, so that a test
// can read back what was written to the console.
#include <string>

#include "support/temp_folder.h"

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything written to standard output since the capture began.
    std::string text() const;

private:
    TempFolder folder_;
    std::string path_;
    int savedStdout_ = -1;  // a duplicate of the C library's descriptor 1 from before
};
