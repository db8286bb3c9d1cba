#include "report/host_agency.h"

#include <gtest/gtest.h>

namespace {

struct AgencyCase {
    const char* host;
    const char* agency;
};

TEST(HostAgency, TakesTheWordRunBeforeTheLastMdtOrCadOfTheFirstRunHoldingOne) {
    const AgencyCase cases[] = {
        {"ABCMDT01", "ABC"},
        {"MDT123", ""},
        {"PoliceCad12", "Police"},
        {"CADXMDT", "CADX"},       // greedy: the last marker of the run ends the agency
        {"Fire_MDT-2", "Fire_"},   // the underscore is a word character
        {"xyz-cad7", ""},          // the hyphen ends the run; the match starts at cad7
        {"DESKTOP-4F2K", ""},      // no marker at all
        {"abcmdt", "abc"},         // any case
        {"ab-XYZcad-MDT", "XYZ"},  // the first run that holds a marker wins
        {"", ""},
    };
    for (const AgencyCase& c : cases) {
        EXPECT_EQ(hostAgency(c.host), c.agency) << c.host;
    }
}

}  // namespace
