/*
 * Turns a program's name into the path to start, using only PATH, PATHEXT and file attributes. The
 * bare name is first expanded into the file names to try, then each absolute folder of PATH is
 * tested for them in turn. Both variables go through the same list splitter. They are read afresh
 * on each search and nothing is kept between searches.
 */
#include "platform/process_search_win32.h"

#include <windows.h>

#include <cwctype>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/wide_text_win32.h"

namespace platform {

namespace {

// The first call counts the terminator and the second does not: for "abc" they return 4 and 3. A
// length that reaches size means the value grew between the two calls. An unset variable and an
// empty one both give no value.
std::optional<std::wstring> environmentVariable(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size) return std::nullopt;
    value.resize(length);
    return value;
}

// The entries of a ;-separated list, each without the quotes a folder with a ; in its
// name may carry.
std::vector<std::wstring> listEntries(std::wstring_view list) {
    std::vector<std::wstring> entries;
    std::wstring entry;
    bool quoted = false;
    // Quotes only switch the meaning of the semicolon and are dropped: a;"b;c" gives the entries a
    // and b;c.
    for (const wchar_t c : list) {
        if (c == L'"') {
            quoted = !quoted;
        } else if (c == L';' && !quoted) {
            entries.push_back(std::move(entry));
            entry.clear();
        } else {
            entry += c;
        }
    }
    // The last entry has no semicolon after it. An empty list therefore gives one empty entry,
    // which isAbsoluteFolder turns down.
    entries.push_back(std::move(entry));
    return entries;
}

std::wstring lowered(std::wstring_view text) {
    std::wstring result(text);
    for (wchar_t& c : result) c = static_cast<wchar_t>(std::towlower(c));
    return result;
}

// A drive-absolute folder (C:\ or C:/) or a network share (\\server\share).
bool isAbsoluteFolder(std::wstring_view folder) {
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (folder.size() >= 3 && std::iswalpha(folder[0]) && folder[1] == L':' && separator(folder[2])) return true;
    return folder.size() >= 3 && separator(folder[0]) && separator(folder[1]);
}

bool isProgramExtension(std::wstring_view extension) {
    const std::wstring lower = lowered(extension);
    return lower == L".exe" || lower == L".com";
}

bool isFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The names to look for in each folder, in order.
std::vector<std::wstring> candidateNames(const std::wstring& name) {
    std::vector<std::wstring> extensions =
        listEntries(environmentVariable(L"PATHEXT").value_or(L".COM;.EXE;.BAT;.CMD"));
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) {
        const std::wstring extension = lowered(name.substr(dot));
        for (const std::wstring& known : extensions) {
            if (lowered(known) == extension) {
                // A known extension that is not a program's, as in tool.bat, leaves no names at
                // all, so the search ends as not found instead of trying tool.bat.exe.
                if (!isProgramExtension(extension)) return {};
                return {name};
            }
        }
    }
    // An ending that PATHEXT does not list counts as part of the name: with the default list,
    // tool.2 is tried as tool.2.COM and then tool.2.EXE.
    std::vector<std::wstring> names;
    for (const std::wstring& extension : extensions) {
        if (isProgramExtension(extension)) names.push_back(name + extension);
    }
    return names;
}

Failure notFound(const std::string& program) {
    return Failure("exec: \"" + program + "\": executable file not found in %PATH%");
}

}  // namespace

Expected<std::wstring> findProgram(const std::string& program) {
    const std::wstring name = toWide(program);
    // The system calls stop reading at a NUL, so a name holding one would be looked up cut short.
    if (program.empty() || name.find(L'\0') != std::wstring::npos) return notFound(program);
    // Returned without a check that the file exists; a wrong path shows only when the caller uses
    // it.
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;

    const std::vector<std::wstring> names = candidateNames(name);
    for (std::wstring folder : listEntries(environmentVariable(L"PATH").value_or(L""))) {
        // Empty and relative entries would mean the working directory, where anyone may
        // have dropped a file of that name.
        if (!isAbsoluteFolder(folder)) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        // All names are tried in one folder before the next, so an earlier folder wins over an
        // earlier extension.
        for (const std::wstring& candidate : names) {
            if (isFile(folder + candidate)) return folder + candidate;
        }
    }
    return notFound(program);
}

}  // namespace platform
