/*
 * Pins the exact bytes of the status body and of the string escaping beneath it. The layout is
 * checked first with values that need no escape, then escapeJsonString alone on control characters
 * and broken UTF-8, and last a body in which each of the five values needs an escape.
 */
#include "report/status_body.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatusBody, IsTheFiveMembersInOrderOnOneLine) {
    const std::string body = statusBody({.name = "ABCMDT01",
                                         .agency = "ABC",
                                         .set = "B",
                                         .status = "Completed",
                                         .log = "https://cdn.example.test/mapfiles/BDATASET.zip?etag=0x8DC"});
    EXPECT_EQ(body, R"({"name": "ABCMDT01", "agency": "ABC", "set": "B", "status": "Completed", )"
                    R"("log": "https://cdn.example.test/mapfiles/BDATASET.zip?etag=0x8DC"})");
}

struct EscapeCase {
    std::string value;
    std::string escaped;
};

TEST(StatusBody, EscapesQuotesReverseSolidusAndControlCharactersOnly) {
    const EscapeCase cases[] = {
        {"3 errors", "3 errors"},
        {R"(say "hi")", R"(say \"hi\")"},
        {R"(C:\MapData\TEMP)", R"(C:\\MapData\\TEMP)"},
        {"a\b\f\n\r\tz", R"(a\b\f\n\r\tz)"},
        {std::string("\0\x01\x1f", 3), R"(\u0000\u0001\u001f)"},
        // the first characters that need nothing; UTF-8 and DEL pass unchanged
        {" /\x7f", " /\x7f"},
        {"Z\xC3\xBCrich", "Z\xC3\xBCrich"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(escapeJsonString(c.value), c.escaped) << c.value;
    }
}

TEST(StatusBody, ReplacesEachByteThatIsNotUtf8AndKeepsUtf8ByteForByte) {
    const EscapeCase cases[] = {
        {"\xF0\x9F\x97\xBA map \xE2\x82\xAC \xC3\xA9", "\xF0\x9F\x97\xBA map \xE2\x82\xAC \xC3\xA9"},
        {"PC\xE9-01", R"(PC\ufffd-01)"},                      // Latin-1
        {"\xC3", R"(\ufffd)"},                                // cut short at the end
        {"\xE2\x82x", R"(\ufffd\ufffdx)"},                    // cut short before a letter
        {"\xC0\xAF", R"(\ufffd\ufffd)"},                      // overlong
        {"\xED\xA0\x80", R"(\ufffd\ufffd\ufffd)"},            // a surrogate
        {"\xF4\x90\x80\x80", R"(\ufffd\ufffd\ufffd\ufffd)"},  // past U+10FFFF
        {"\x80\"\xFF", R"(\ufffd\"\ufffd)"},                  // lone bytes beside an escape
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(escapeJsonString(c.value), c.escaped) << c.value;
    }
}

// Each member gets a value of its own that needs escaping, so one written out raw would show.
TEST(StatusBody, EscapesEveryValue) {
    const std::string body = statusBody({.name = "\"", .agency = "\\", .set = "\n", .status = "\t", .log = "\x02"});
    EXPECT_EQ(body, R"({"name": "\"", "agency": "\\", "set": "\n", "status": "\t", "log": "\u0002"})");
}

}  // namespace
