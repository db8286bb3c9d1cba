#include "common/printable_text.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapeControlCharacters, EscapesEveryControlCharacterAndKeepsTheRest) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    for (const Case& c : {
             Case{"BCP/ADDRESS_POINT.bcp", "BCP/ADDRESS_POINT.bcp"},
             Case{"a\r\n2024/01/01 00:00:00 Install Complete\r\n", "a\\r\\n2024/01/01 00:00:00 Install Complete\\r\\n"},
             Case{"\x1b[2Jtab\there", "\\x1b[2Jtab\\there"},
             Case{std::string("nul\0one\x01", 8) + "\x1f\x7f", "nul\\x00one\\x01\\x1f\\x7f"},
             Case{"C:\\MapData\\caf\xc3\xa9 ~", "C:\\MapData\\caf\xc3\xa9 ~"},  // backslashes and UTF-8 stay
         }) {
        EXPECT_EQ(escapeControlCharacters(c.text), c.escaped);
    }
}

}  // namespace
