#pragma once
// The project speaks UTF-8; the Windows API speaks UTF-16. Every text crosses here.
#include <string>
#include <string_view>

namespace platform {

// Invalid UTF-8 becomes U+FFFD, so that a bad name can never turn into another valid one.
std::wstring toWide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string toUtf8(std::wstring_view text);

}  // namespace platform
