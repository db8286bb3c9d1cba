#pragma once
// <regex>, included through here. At -O2, GCC 12 reports members of the std::function
// objects inside <regex>'s matcher states as "maybe used uninitialized": a false positive
// within the standard library, raised in every file that uses a pattern. It is silenced
// for the standard header only, so that the warning still guards our own code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
