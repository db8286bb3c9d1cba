// The keep pattern and the agency pattern, each against a plain reading of its rule:
// the regular expressions must agree with it on every name, and never fail on one.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/host_agency.h"
#include "report/keep_pattern.h"

namespace {

// The longest name a folder entry can have, and the longest DNS host name: longer texts
// never reach either pattern.
constexpr std::size_t maxEntryName = 255;
constexpr std::size_t maxHostName = 255;

bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool holdsWholeWord(std::string_view name, std::string_view word) {
    for (std::size_t at = name.find(word); at != std::string_view::npos; at = name.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        const bool startsWord = at == 0 || !isWordCharacter(name[at - 1]);
        const bool endsWord = end == name.size() || !isWordCharacter(name[end]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool lastingByRule(std::string_view name) {
    return holdsWholeWord(name, "LOGS") || holdsWholeWord(name, "ADATASET") || holdsWholeWord(name, "BDATASET") ||
           name.find("IMAGERY") != std::string_view::npos;
}

bool marksAgencyEnd(std::string_view host, std::size_t at) {
    if (host.size() - at < 3) return false;
    std::string three;
    for (std::size_t i = at; i < at + 3; ++i) three += asciiLower(host[i]);
    return three == "mdt" || three == "cad";
}

// The run of word characters before the last "mdt" or "cad" of the first word run that
// holds one.
std::string agencyByRule(std::string_view host) {
    std::size_t start = 0;
    while (start < host.size()) {
        if (!isWordCharacter(host[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < host.size() && isWordCharacter(host[end])) ++end;
        for (std::size_t at = end; at-- > start;) {
            if (marksAgencyEnd(host.substr(0, end), at)) return std::string(host.substr(start, at - start));
        }
        start = end;
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string name = input.ConsumeRandomLengthString(maxEntryName);
    const std::string host = input.ConsumeRandomLengthString(maxHostName);
    if (isLastingEntry(name) != lastingByRule(name)) std::abort();
    if (hostAgency(host) != agencyByRule(host)) std::abort();
    return 0;
}
