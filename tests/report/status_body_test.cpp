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
    EXPECT_EQ(body,
              R"({"name": "ABCMDT01", "agency": "ABC", "set": "B", "status": "Completed", )"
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

TEST(StatusBody, EscapesEveryValue) {
    const std::string body = statusBody({.name = "\"", .agency = "\\", .set = "\n", .status = "\t", .log = "\x02"});
    EXPECT_EQ(body, R"({"name": "\"", "agency": "\\", "set": "\n", "status": "\t", "log": "\u0002"})");
}

}  // namespace
