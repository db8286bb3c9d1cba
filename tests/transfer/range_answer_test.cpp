// What a CDN's answer allows: which 200 can be continued, with which validator, and which
// 206 is exactly the rest that was asked for.
#include <gtest/gtest.h>

#include "transfer/range_answer.h"

namespace {

// A response head, as the cases of a table hold it (a Response itself cannot be copied).
struct Head {
    int status = 200;
    std::int64_t length = 0;
    std::vector<http::Header> headers;

    // Builds a new Response at each call, which lets one table row serve although a Response
    // cannot be copied. Only status, length and headers are filled in, so a case can turn on
    // nothing else.
    http::Response response() const {
        http::Response response;
        response.status = status;
        response.contentLength = length;
        response.headers = headers;
        return response;
    }
};

Head answer(int status, std::int64_t length, std::vector<http::Header> headers) {
    return Head{status, length, std::move(headers)};
}

TEST(RangeAnswer, OnlyAWholeDeclaredBodyWithRangesAndAStrongValidatorCanBeContinued) {
    struct Case {
        std::string name;
        Head head;
        std::optional<std::string> validator;
    };
    // A validator of nullopt means the answer cannot be continued. The second row mixes several
    // allowances: header names in lower case, "Bytes" behind another list item, and blanks around
    // the tag, which are gone from the expected validator. A weak tag is passed over for the date,
    // and with no date there is no validator left.
    const std::vector<Case> cases = {
        {"entity tag", answer(200, 10, {{"Accept-Ranges", "bytes"}, {"ETag", "\"0x8D1\""}}), "\"0x8D1\""},
        {"entity tag before date",
         answer(200, 10,
                {{"accept-ranges", "none, Bytes"},
                 {"Last-Modified", "Thu, 17 Dec 2026 10:00:00 GMT"},
                 {"etag", " \"a\" "}}),
         "\"a\""},
        {"weak tag, date",
         answer(200, 10,
                {{"Accept-Ranges", "bytes"}, {"ETag", "W/\"a\""}, {"Last-Modified", "Thu, 17 Dec 2026 10:00:00 GMT"}}),
         "Thu, 17 Dec 2026 10:00:00 GMT"},
        {"weak tag only", answer(200, 10, {{"Accept-Ranges", "bytes"}, {"ETag", "W/\"a\""}}), std::nullopt},
        {"no ranges", answer(200, 10, {{"Accept-Ranges", "none"}, {"ETag", "\"a\""}}), std::nullopt},
        {"no Accept-Ranges", answer(200, 10, {{"ETag", "\"a\""}}), std::nullopt},
        {"unknown length", answer(200, -1, {{"Accept-Ranges", "bytes"}, {"ETag", "\"a\""}}), std::nullopt},
        {"empty body", answer(200, 0, {{"Accept-Ranges", "bytes"}, {"ETag", "\"a\""}}), std::nullopt},
        {"control character", answer(200, 10, {{"Accept-Ranges", "bytes"}, {"ETag", "\"a\x1b\""}}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ResumableBody> body = resumableBodyOf(c.head.response());
        // ASSERT leaves the test at a mismatch, so the validator read below is known to be there.
        ASSERT_EQ(body.has_value(), c.validator.has_value());
        if (body) {
            EXPECT_EQ(body->validator, *c.validator);
            EXPECT_EQ(body->total, 10);
        }
    }
}

TEST(RangeAnswer, ContentRangeIsReadStrictly) {
    // Expected values are first, last and total. The last position is inclusive and must stay
    // below the total: 100-199/200 is read, 100-200/200 is not. The row of nines exceeds the
    // largest 64-bit signed value, 9223372036854775807, and has to be refused rather than wrapped.
    const std::vector<std::pair<std::string, std::optional<std::vector<std::int64_t>>>> cases = {
        {"bytes 100-199/200", std::vector<std::int64_t>{100, 199, 200}},
        {"Bytes 0-0/1", std::vector<std::int64_t>{0, 0, 1}},
        {"bytes 100-199/*", std::nullopt},
        {"bytes */200", std::nullopt},
        {"bytes 100-99/200", std::nullopt},
        {"bytes 100-200/200", std::nullopt},
        {"bytes -1-199/200", std::nullopt},
        {"bytes 100-199/200x", std::nullopt},
        {"items 100-199/200", std::nullopt},
        {"bytes 1-9999999999999999999/99999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const std::optional<ContentRange> range = parseContentRange(text);
        ASSERT_EQ(range.has_value(), expected.has_value());
        if (range) {
            EXPECT_EQ((std::vector<std::int64_t>{range->first, range->last, range->total}), *expected);
        }
    }
}

TEST(RangeAnswer, OnlyTheExactRestOfTheSameVersionContinuesTheBody) {
    // With 50 of these 200 bytes already held, the exact rest is bytes 50 to 199, which makes 150
    // bytes.
    const ResumableBody body{"\"v1\"", 200};
    // The declared length is given apart from the range, so that a row can make the two disagree,
    // as 50-199 with a length of 100 does.
    const auto partial = [](std::string range, std::int64_t length, std::vector<http::Header> more = {}) {
        more.push_back({"Content-Range", std::move(range)});
        return answer(206, length, std::move(more));
    };
    struct Case {
        std::string name;
        Head head;
        bool continues;
    };
    // A missing tag is accepted, a different one is not. The last row carries a fitting
    // Content-Range, yet its status of 200 alone rules it out.
    const std::vector<Case> cases = {
        {"the rest", partial("bytes 50-199/200", 150, {{"ETag", "\"v1\""}}), true},
        {"the rest, no tag", partial("bytes 50-199/200", 150), true},
        {"another start", partial("bytes 0-199/200", 200), false},
        {"short of the end", partial("bytes 50-149/200", 100), false},
        {"another total", partial("bytes 50-249/250", 200), false},
        {"length of another range", partial("bytes 50-199/200", 100), false},
        {"no declared length", partial("bytes 50-199/200", -1), false},
        {"another tag", partial("bytes 50-199/200", 150, {{"ETag", "\"v2\""}}), false},
        {"no Content-Range", answer(206, 150, {}), false},
        {"a 200", answer(200, 150, {{"Content-Range", "bytes 50-199/200"}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(continuesBody(c.head.response(), body, 50), c.continues);
    }
    // The range is left open at its end, and the position matters here: the range comes first, the
    // validator second, with its quotes kept.
    EXPECT_EQ(rangeHeaders(body, 50)[0].value, "bytes=50-");
    EXPECT_EQ(rangeHeaders(body, 50)[1].value, "\"v1\"");
}

}  // namespace
