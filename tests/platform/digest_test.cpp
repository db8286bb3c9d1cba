// MD5 from the system's crypto library, against the published test vectors.
#include "platform/digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string hexOf(const platform::Md5Digest& digest) {
    std::string hex;
    for (std::uint8_t byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

std::string md5Hex(const std::string& data, std::size_t piece) {
    Expected<platform::Md5> md5 = platform::Md5::start();
    EXPECT_TRUE(md5) << md5.failure().text();
    for (std::size_t at = 0; at < data.size(); at += piece) {
        md5->update(std::span<const char>(data).subspan(at, std::min(piece, data.size() - at)));
    }
    return hexOf(md5->finish());
}

TEST(Md5, GivesTheKnownDigestsWhateverThePiecesFedIn) {
    struct Case {
        std::string data;
        std::string hex;
    };
    for (const Case& c : {
             Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
             Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
             Case{"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
             Case{std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
         }) {
        SCOPED_TRACE(c.data.substr(0, 20));
        for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65536}}) {
            if (piece == 1 && c.data.size() > 1000) continue;  // a million calls prove nothing more
            EXPECT_EQ(md5Hex(c.data, piece), c.hex) << "in pieces of " << piece;
        }
    }
}

}  // namespace
