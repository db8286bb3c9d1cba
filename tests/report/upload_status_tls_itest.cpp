// The status report to an HTTPS server: its certificate is checked.
#include <gtest/gtest.h>

#include "report/upload_status_report.h"
#include "support/https_test_server.h"

namespace {

TEST(UploadStatusOverTls, AnUntrustedCertificateIsAGenericNetworkFailure) {
    HttpsTestServer https;
    https.serveFixed("/api/apiPost", 200, "ok");

    // The default options are used here, without the server's CA file that the next test passes.
    const Outcome outcome = report(https.url(""));

    // ASSERT stops the test here when there is no error, so the lines below can dereference it.
    ASSERT_TRUE(outcome.error);
    const std::string prefix = "Generic Network failure: Post \"" + https.url("/api/apiPost") + "\": ";
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // TLS library's own wording after it open.
    EXPECT_EQ(outcome.error->text().rfind(prefix, 0), 0u) << outcome.error->text();
    EXPECT_EQ(outcome.console, "Operation: Post, URL: " + https.url("/api/apiPost") + "\n");
    EXPECT_TRUE(outcome.log.empty());
    // The handshake has to fail before the request, with its key header, is sent.
    EXPECT_TRUE(https.requests().empty());
}

TEST(UploadStatusOverTls, TrustsAServerWhoseCertificateIsTrusted) {
    HttpsTestServer https;
    https.serveFixed("/api/apiPost", 200, "ok");

    const Outcome outcome = report(https.url(""), clientOptions(https.caFile()));

    // The text after << is evaluated only on failure, when there is an error to dereference.
    EXPECT_FALSE(outcome.error) << outcome.error->text();
    // ASSERT protects the [0] below from an empty list.
    ASSERT_EQ(https.requests().size(), 1u);
    EXPECT_EQ(https.requests()[0].header("x-functions-key"), functionKey);
}

}  // namespace
