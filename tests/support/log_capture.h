#pragma once
// Sends the process-wide logger to a file of the test's own and reads the entries back.
#include <string>
#include <vector>

#include "support/temp_folder.h"

class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    // The whole log as written, prefixes included.
    std::string text() const;
    // The messages of the entries, without their date-and-time prefix (20 characters).
    // An entry whose message holds line feeds of its own spans several lines; entries are
    // told apart by their prefix.
    std::vector<std::string> messages() const;

private:
    TempFolder folder_;
    std::string path_;
};
