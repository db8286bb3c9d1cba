// Name lookups that could not be made: a resolver that gave up at once failed, one that
// waited timed out.
#include "http/name_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

namespace {

TEST(HttpNameLookup, AResolverThatGaveUpAtOnceFailedAndOneThatWaitedTimedOut) {
    using Outcome = http::NameLookup::Outcome;
    const std::tuple<Outcome, std::chrono::milliseconds, Outcome> cases[] = {
        {Outcome::unavailable, std::chrono::milliseconds(3), Outcome::failed},
        {Outcome::unavailable, std::chrono::milliseconds(999), Outcome::failed},
        {Outcome::unavailable, std::chrono::milliseconds(1000), Outcome::timedOut},
        {Outcome::unavailable, std::chrono::milliseconds(10000), Outcome::timedOut},
        {Outcome::notFound, std::chrono::milliseconds(10000), Outcome::notFound},
        {Outcome::failed, std::chrono::milliseconds(3), Outcome::failed},
    };
    for (const auto& [given, waited, judged] : cases) {
        http::NameLookup answer;
        answer.outcome = given;
        EXPECT_EQ(http::judgedUnavailable(answer, waited).outcome, judged) << waited.count();
    }
}

}  // namespace
