// Download from a loopback HTTPS server whose certificate is not trusted.
#include <gtest/gtest.h>

#include "support/counting_bar.h"
#include "support/https_test_server.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "transfer/download.h"

namespace {

TEST(DownloadOverTls, AnUntrustedCertificateGivesTheClientErrorAndTouchesNoFile) {
    HttpsTestServer secure;
    secure.serveFixed("/archive.zip", 200, "archive");
    TempFolder folder;
    const std::string zip = folder / "MapData_B.zip";
    CountingBar bar;
    StopContext ctx;
    LogCapture log;
    http::Client client(http::ClientOptions{});

    const MaybeFailure failure = Download(secure.url("/archive.zip"), zip, bar, client, ctx);

    ASSERT_TRUE(failure);
    const std::string start = "Get \"" + secure.url("/archive.zip") + "\": SSL certificate problem";
    EXPECT_EQ(failure->text().substr(0, start.size()), start) << failure->text();
    EXPECT_FALSE(pathExists(zip));
    EXPECT_FALSE(pathExists(zip + ".tmp"));
    EXPECT_EQ(log.messages().size(), 1u);  // the Url line only
    EXPECT_TRUE(secure.requests().empty());
}

}  // namespace
