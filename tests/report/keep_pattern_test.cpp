#include "report/keep_pattern.h"

#include <gtest/gtest.h>

namespace {

struct KeepCase {
    const char* name;
    bool kept;
};

TEST(KeepPattern, KeepsWholeWordsOfTheLastingNamesAndImageryAnywhere) {
    const KeepCase cases[] = {
        {"LOGS", true},
        {"ADATASET", true},
        {"BDATASET", true},
        {"IMAGERY", true},
        // a dot or a blank is no word character
        {"LOGS.old", true},
        {"old BDATASET", true},
        {"ADATASET-1", true},
        // IMAGERY needs no boundary
        {"IMAGERY_2024", true},
        {"OLDIMAGERY", true},
        {"xIMAGERYx", true},
        // an underscore, a digit or a letter joins the word
        {"LOGS_2024", false},
        {"BDATASET2", false},
        {"XADATASET", false},
        {"_LOGS", false},
        // other case
        {"logs", false},
        {"bdataset", false},
        {"Imagery", false},
        {"TEMP", false},
        {"BCP", false},
        {"readme.txt", false},
        {"CDATASET", false},
        // a byte outside ASCII is no word character
        {"LOGS\xC3\xA9", true},
    };
    for (const KeepCase& c : cases) {
        EXPECT_EQ(isLastingEntry(c.name), c.kept) << c.name;
    }
}

}  // namespace
