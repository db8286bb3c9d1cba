#pragma once
// Readable names for parameterised cases: a table of cases with a `what` text per case is
// listed as "Suite/Test.Case/DosReadOnlyFile" rather than by its index and raw bytes,
// so that the names stay the same from build to build.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

// `what` in camel case, keeping only letters and digits: "DOS read-only file" becomes
// "DosReadOnlyFile".
inline std::string caseName(std::string_view what) {
    std::string name;
    bool wordStart = true;
    for (const char c : what) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte)) {
            wordStart = true;
            continue;
        }
        name.push_back(static_cast<char>(wordStart ? std::toupper(byte) : std::tolower(byte)));
        wordStart = false;
    }
    return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for cases with a `what` member.
struct NamedByWhat {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return caseName(info.param.what);
    }
};
