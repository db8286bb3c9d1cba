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
             // C1 controls: U+009B (CSI) and U+0085 whole, and stray bytes that a terminal
             // reading single bytes would take for them
             Case{"x\xc2\x9b"
                  "2Jy\xc2\x85",
                  "x\\xc2\\x9b2Jy\\xc2\\x85"},
             Case{"a\x9b"
                  "2J\x80",
                  "a\\x9b2J\\x80"},
             // what is not a C1 control stays: U+00A0, continuation bytes 0x80 to 0x9F of
             // longer characters (\u20ac, \u0100), and stray bytes from 0xA0 up
             Case{"\xc2\xa0\xe2\x82\xac\xc4\x80\xa0\xff", "\xc2\xa0\xe2\x82\xac\xc4\x80\xa0\xff"},
             // torn or overlong sequences are no characters: their bytes 0x80 to 0x9F go as strays
             Case{"\xe2\x82", "\xe2\\x82"},
             Case{"\xc0\x9b", "\xc0\\x9b"},
             Case{"\xe0\x80\x9b", "\xe0\\x80\\x9b"},
         }) {
        EXPECT_EQ(escapeControlCharacters(c.text), c.escaped);
    }
}

TEST(ShortenedInTheMiddle, KeepsBothEndsWithinTheLimitAndTearsNoCharacter) {
    EXPECT_EQ(shortenedInTheMiddle("short", 5), "short");
    EXPECT_EQ(shortenedInTheMiddle("0123456789", 4), "01\u202689");
    // "\xc3\xa9" straddles both cuts: it goes whole from either end
    EXPECT_EQ(shortenedInTheMiddle("ab\xc3\xa9\xc3\xa9"
                                   "cd",
                                   6),
              "ab\u2026cd");
    const std::string longName(60 * 1024, 'n');
    EXPECT_LE(shortenedInTheMiddle(longName + "/file.shp", 1024).size(), 1024u + 3u);
    EXPECT_TRUE(shortenedInTheMiddle(longName + "/file.shp", 1024).ends_with("nnn/file.shp"));
}

}  // namespace
