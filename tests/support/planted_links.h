#pragma once
// Things planted in a folder that code under test must never write through: symbolic
// links (reparse points on Windows), hard links and FIFOs. Both throw std::runtime_error when the
// system refuses, so that a fixture cannot silently plant nothing.
#include <string>

// Whether this system makes symbolic links here (Wine's CreateSymbolicLinkW reports
// success and makes nothing); tests that plant links skip where it does not.
bool systemMakesLinks();

void plantFolderLink(const std::string& target, const std::string& link);
void plantFileLink(const std::string& target, const std::string& link);

// Whether this system makes hard links here, checked by the link count the system then
// reports for the file (under Wine CreateHardLinkW makes one in the Unix file system).
bool systemMakesHardLinks();
// A second name, `link`, for the existing file `target`.
void plantHardLink(const std::string& target, const std::string& link);

// Whether this system has FIFOs in its file system (Windows has none).
bool systemHasFifos();
// Requires systemHasFifos().
void plantFifo(const std::string& path);
