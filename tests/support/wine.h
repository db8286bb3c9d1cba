#pragma once
// Whether the tests run under Wine, for the few tests that meet a limitation of Wine's
// own implementation of a system library and skip there, saying why.

// True when this is a Windows program that Wine runs; false on a real Windows system and
// on every other system.
bool runningUnderWine();
