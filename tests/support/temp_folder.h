#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at
// the end of the test.
#include <string>

// `path` written the way this system writes paths (on Windows every '/' becomes '\\'), so
// that tests can compare it with the paths the program reports.
std::string nativePath(const std::string& path);
// nativePath(folder + "/" + relative)
std::string joinPath(const std::string& folder, const std::string& relative);

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // joinPath(path(), relative)
    std::string operator/(const std::string& relative) const { return joinPath(path_, relative); }

private:
    std::string path_;
};

// Small file helpers for fixtures.
void writeTextFile(const std::string& path, const std::string& content);
std::string readTextFile(const std::string& path);
bool pathExists(const std::string& path);
