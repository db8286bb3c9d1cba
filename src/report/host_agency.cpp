#include "report/host_agency.h"

#include "common/std_regex.h"

std::string hostAgency(const std::string& host) {
    // Searched leftmost-first with a greedy first group, which is what makes the group end
    // at the last "mdt"/"cad" of its word run.
    static const std::regex agencyPattern(R"((\w*)(mdt.*|cad.*))", std::regex::ECMAScript | std::regex::icase);
    std::smatch match;
    if (!std::regex_search(host, match, agencyPattern)) return {};
    return match[1].str();
}
