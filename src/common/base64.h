#pragma once
// Base64 as HTTP headers carry binary values (Content-MD5): the standard alphabet with
// '=' padding, no line breaks.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

std::string base64Encode(std::span<const std::uint8_t> bytes);

// None for anything that is not canonical base64: a character outside the alphabet, a
// length that is not a multiple of four, padding in the wrong place or bits set in the
// padding.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);
