#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at
// the end of the test.
#include <string>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// Small file helpers for fixtures.
void writeTextFile(const std::string& path, const std::string& content);
std::string readTextFile(const std::string& path);
bool pathExists(const std::string& path);
