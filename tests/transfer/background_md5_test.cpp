// The MD5 of a download, hashed on a thread of its own: the same digest whatever the
// pieces it is handed, and no hang when it is dropped half-way.
#include "transfer/background_md5.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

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
    // Dropped with chunks still queued and one half-filled, which the hasher never gets:
    // the drop must not wait for it. Done on a thread of its own, so that a drop that
    // hangs fails here (the bound is only there to tell a hang) instead of holding the
    // whole test program until its time-out.
    std::promise<void> dropped;
    const std::future<void> done = dropped.get_future();
    std::thread download([dropped = std::move(dropped)]() mutable {
        {
            BackgroundMd5 md5(std::move(*platform::Md5::start()));
            md5.add(std::string(3 * 1024 * 1024 + 100, 'x'));
        }
        dropped.set_value();
    });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        download.detach();  // hung for good: leave it to the process's end
        FAIL() << "dropping a half-fed MD5 did not return";
    }
    download.join();
}

}  // namespace
