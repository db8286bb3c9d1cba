// Download from a loopback HTTPS server whose certificate is not trusted.
#include <gtest/gtest.h>

#include "platform/fs/folder_held.h"
#include "support/counting_bar.h"
#include "support/https_test_server.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "transfer/download.h"

namespace {

// The certificate is refused during the handshake, so the 200 answer prepared for /archive.zip is
// not sent and the download has to end as a failure.
TEST(DownloadOverTls, AnUntrustedCertificateGivesTheClientErrorAndTouchesNoFile) {
    HttpsTestServer secure;
    secure.serveFixed("/archive.zip", 200, "archive");
    TempFolder folder;
    const std::string zip = folder / "MapData_B.zip";
    CountingBar bar;
    StopContext ctx;
    LogCapture log;
    http::Client client(http::ClientOptions{});

    const platform::HeldFolder temp = std::move(*platform::HeldFolder::openTrusted(folder.path()));
    const Expected<platform::File> archive =
        Download(secure.url("/archive.zip"), temp, "MapData_B.zip", bar, client, ctx);

    // Stops the test here on a success, because the lines below read a failure that would not
    // exist.
    ASSERT_FALSE(archive);
    const MaybeFailure failure = archive.failure();
    // Compared as a prefix, which leaves the detail after "SSL certificate problem" free to vary.
    const std::string start = "Get \"" + secure.url("/archive.zip") + "\": SSL certificate problem";
    EXPECT_EQ(failure->text().substr(0, start.size()), start) << failure->text();
    EXPECT_FALSE(pathExists(zip));
    // A partial file left under the ".tmp" name would count as a touched file too.
    EXPECT_FALSE(pathExists(zip + ".tmp"));
    EXPECT_EQ(log.messages().size(), 1u);  // the Url line only
    EXPECT_TRUE(secure.requests().empty());
}

}  // namespace
