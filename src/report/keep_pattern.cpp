#include "report/keep_pattern.h"

#include "common/std_regex.h"

bool isLastingEntry(const std::string& name) {
    // ECMAScript's \b sits between [A-Za-z0-9_] and anything else, or at either end.
    static const std::regex keepPattern(R"((\bLOGS\b|\bADATASET\b|\bBDATASET\b|IMAGERY))", std::regex::ECMAScript);
    return std::regex_search(name, keepPattern);
}
