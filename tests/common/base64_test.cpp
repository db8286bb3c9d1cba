/*
 * Checks base64 against known pairs in both directions, and that decoding gives no value for text
 * that strays from the canonical form.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesAndDecodesEveryPaddingLength) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The last case holds a zero byte, so its length is given; without it the string would end
    // there.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{std::string("\xff\xfe\x00\x80", 4), "//4AgA=="}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64Encode(bytesOf(c.bytes)), c.text);
        EXPECT_EQ(base64Decode(c.text), bytesOf(c.bytes));
    }
}

TEST(Base64, RefusesWhatIsNotCanonicalBase64) {
    // "Zh==" has the right shape but stray bits under its padding: h is 33, whose low four bits
    // are 0001, where the canonical g, 32, leaves them 0.
    for (const std::string& text :
         std::vector<std::string>{"Zg=", "Zg", "Z===", "Zg==Zg==", "Zh==", "Zm9=", "Zm9v\r\n", "Zm 9v", "Zm-v", "=Zm9",
                                  "kAFQmDzST7DWlj99KOF/cg=\"", std::string("Zm\0v", 4)}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(base64Decode(text).has_value());
    }
}

}  // namespace
