#pragma once
// Where an archive entry goes on disk, and the test that keeps it inside the target
// folder.
#include <string>
#include <string_view>

// Lexical cleaning: runs of separators become one, "." elements go, each ".." removes
// the element before it (or stays at the front of a relative path, or goes at the root),
// a trailing separator goes; an empty result is ".". The root stays whole (see
// platform::pathRootLength: on Windows "\\?\C:" or "\\server\share" as much as "C:\").
// Every separator of the platform counts ('/' everywhere, '\' on Windows too) and
// becomes the platform's own.
std::string cleanPath(std::string_view path);

// The target folder, a separator and the entry's name, cleaned.
std::string joinEntryPath(std::string_view target, std::string_view entryName);

// Whether `path` begins with the cleaned target followed by a separator, compared
// character by character. A path that cleans to the target itself is not inside it, nor
// is a path holding a NUL character, nor any path when the target is relative: there a
// leading ".." would pass the comparison and still leave the folder. Below the target,
// every element must be a name the system keeps as it is (see platform/path_rules.h): on
// Windows "CON", "a:b" or "x." are refused. A path's length is no reason to refuse it.
bool isInsideFolder(std::string_view path, std::string_view target);

// The part of `path` below the cleaned target, when `path` is inside it; empty otherwise.
std::string pathBelowFolder(std::string_view path, std::string_view target);
