#pragma once
// The agency a workstation belongs to, read from its computer name.
#include <string>

// The run of word characters (ASCII letters, digits, "_") right before the last "mdt" or
// "cad" (any case) of the first word run that holds one: "ABCMDT01" -> "ABC",
// "Fire_MDT-2" -> "Fire_". Empty when the name holds neither.
std::string hostAgency(const std::string& host);
