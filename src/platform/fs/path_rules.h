#pragma once
// How this system writes paths: its separator, what an absolute path looks like, and
// which names a file may have. The entry-path guard asks these, so that the guard itself
// is the same code everywhere.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

#ifdef _WIN32
inline constexpr char pathSeparator = '\\';
#else
inline constexpr char pathSeparator = '/';
#endif

// '/' separates everywhere; on Windows '\' does as well.
constexpr bool isPathSeparator(char c) { return c == '/' || c == pathSeparator; }

// "/..." on POSIX; on Windows a path that names its volume whole: "C:\...", "\\server\share...",
// "\\?\C:...", "\\?\UNC\server\share..." (or "\\.\" for "\\?\"); '/' may stand for '\'.
bool isAbsolutePath(std::string_view path);

// How many leading characters of `path` are its root, which cleaning keeps whole and no
// ".." climbs above: "/" on POSIX; on Windows "C:\", "\" (the current drive's root), or
// the whole "\\server\share", "\\?\C:" or "\\?\UNC\server\share" without the separator
// after it. 0 for a relative path ("C:x" included: relative to drive C's current folder).
std::size_t pathRootLength(std::string_view path);

// Whether a file or folder may safely carry this name. Everything on POSIX; on Windows no
// colon (a drive or an alternate data stream), no reserved device name (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9 and COM or LPT with a superscript 1, 2 or 3, with or without an
// extension, with or without blanks before it), no trailing dot or blank, which the
// system would strip and so name another file, and no name of the form of a short (8.3)
// name with a '~' ("LONGFI~1.DAT"), which may be another file's second name.
bool isAllowedPathElement(std::string_view element);

// Whether the system's plain file calls take `path` without the long-path prefix (on
// Windows fewer than MAX_PATH UTF-16 units; on POSIX the system itself reports a name
// too long). The program's own file calls take long paths; this tells tests how deep a
// tree their own plain calls can make.
bool fitsPlainPathLimit(std::string_view path);

// Whether this system's file names ignore case: two names that differ only in case name
// one file on Windows, two on POSIX.
#ifdef _WIN32
inline constexpr bool fileNamesIgnoreCase = true;
#else
inline constexpr bool fileNamesIgnoreCase = false;
#endif

// A form of `path` in which two paths are equal exactly when the file system takes them
// for the same path. On Windows: its UTF-16 form upper-cased by the system's own ordinal
// case mapping (the one NTFS compares names by, for all of Unicode, not ASCII only),
// back in UTF-8; separators stay where they are. On POSIX: the path itself.
std::string pathComparisonKey(std::string_view path);

}  // namespace platform
