// The MD5 of a download, hashed on a thread of its own: the same digest whatever the
// pieces it is handed, and no hang when it is dropped half-way.
#include "transfer/background_md5.h"

#include <gtest/gtest.h>

#include <string>

#include "common/base64.h"

namespace {

std::string md5Base64(const std::string& data, std::size_t piece) {
    BackgroundMd5 md5(std::move(*platform::Md5::start()));
    for (std::size_t at = 0; at < data.size(); at += piece) {
        md5.add(std::span<const char>(data).subspan(at, std::min(piece, data.size() - at)));
    }
    return base64Encode(md5.finish());
}

TEST(BackgroundMd5, GivesTheDigestOfEverythingAddedWhateverThePieces) {
    // MD5 of a million 'a', the published test vector, in base64.
    const std::string million(1000000, 'a');
    const std::string expected = "dwfWrk4CfHDuoqk1wilvIQ==";
    // Pieces smaller than a chunk, a chunk and a byte, several chunks at once.
    for (std::size_t piece : {std::size_t{7}, std::size_t{256 * 1024 + 1}, million.size()}) {
        EXPECT_EQ(md5Base64(million, piece), expected) << "in pieces of " << piece;
    }
    EXPECT_EQ(md5Base64("", 1), "1B2M2Y8AsgTpgAmY7PhCfg==");
}

TEST(BackgroundMd5, ADownloadThatFailsHalfWayDropsItWithoutWaiting) {
    BackgroundMd5 md5(std::move(*platform::Md5::start()));
    md5.add(std::string(3 * 1024 * 1024, 'x'));
    // Destroyed with chunks still queued and one half-filled: the thread ends.
}

}  // namespace
