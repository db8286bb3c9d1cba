#pragma once
// UTF-8 to UTF-16 and back, for the Windows forms of the fixtures.
#include <string>

std::wstring toWide(const std::string& text);
std::string fromWide(const std::wstring& text);
