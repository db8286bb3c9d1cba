/*
 * Tests getBlobProperties, which asks for a blob's headers with a HEAD request and retries passing
 * errors under a BlobRetryPolicy. The emulator shows the answers of a real blob service; the local
 * HTTP server counts requests and picks status codes; the scripted peer sends raw bytes that an
 * ordinary server would not. A port that refuses connections stands for a service that is down.
 * Most calls pass quickRetries(), and the stop test keeps the default pauses on purpose.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "installer/blob_properties.h"
#include "support/azurite.h"
#include "support/http_test_server.h"
#include "support/script_program.h"
#include "support/scripted_peer.h"

using namespace std::chrono_literals;

namespace {

// Short pauses, so that the retries of a test take milliseconds.
BlobRetryPolicy quickRetries() { return BlobRetryPolicy{{10ms, 20ms, 30ms}, std::chrono::seconds(60)}; }

// One emulator with one published blob serves the whole suite, because starting it for each test
// would be slow. The stop context and the client are ordinary members, so each test gets fresh
// ones.
class BlobPropertiesAgainstTheEmulator : public ::testing::Test {
protected:
    // The emulator and the tool that publishes a blob on it are Linux programs: where they
    // cannot run, no emulator starts and each test says why it skips.
    static void SetUpTestSuite() {
        // Leaves emulator_ null. SetUp asks the same question and skips, so no test body reaches
        // the null pointer.
        if (whyLinuxToolsCannotRun()) return;
        emulator_ = new BlobEmulator();
        // The folder is gone when this function returns; the tests read the blob from the emulator
        // and not from this file.
        TempFolder folder;
        writeTextFile(folder / "archive.zip", "PK archive bytes");
        emulator_->publish(folder / "archive.zip", "mapfiles", "BDATASET_MOBILE.zip");
    }
    void SetUp() override {
        if (const std::optional<std::string> why = whyLinuxToolsCannotRun()) GTEST_SKIP() << *why;
    }
    static void TearDownTestSuite() {
        // Also runs when no emulator was started; deleting a null pointer does nothing.
        delete emulator_;
        emulator_ = nullptr;
    }
    static BlobEmulator* emulator_;
    StopContext context_;
    http::Client client_{blobClientOptions()};
};
BlobEmulator* BlobPropertiesAgainstTheEmulator::emulator_ = nullptr;

}  // namespace

// The entity tag is kept as sent, with its quotes, and unquotedETag removes just the first and
// last character: "0x1" in quotes has five characters, and the three from index 1 remain.
TEST_F(BlobPropertiesAgainstTheEmulator, AnExistingBlobGivesItsQuotedEntityTag) {
    const auto properties =
        getBlobProperties(client_, emulator_->endpoint() + "/mapfiles/BDATASET_MOBILE.zip", context_, quickRetries());
    ASSERT_TRUE(properties.ok()) << properties.failure().text();
    ASSERT_TRUE(properties->eTag.has_value());
    EXPECT_EQ(properties->eTag->front(), '"');
    const auto eTag = unquotedETag(*properties);
    ASSERT_TRUE(eTag.has_value());
    EXPECT_EQ(*eTag, properties->eTag->substr(1, properties->eTag->size() - 2));
    EXPECT_EQ(eTag->rfind("0x", 0), 0u);
    // The publisher sets the blob's Content-MD5; the emulator keeps it and sends it back.
    EXPECT_EQ(properties->contentMd5, std::vector<std::string>{"HINnrF/uvr88FuvBX6pCNQ=="});
}

// The failure has to be enough to diagnose a wrong name from the log alone: the request with its
// address, the status, and the service's own error code.
TEST_F(BlobPropertiesAgainstTheEmulator, AMissingBlobNamesTheRequestTheStatusAndTheErrorCode) {
    const std::string url = emulator_->endpoint() + "/mapfiles/ADATASET_MOBILE.zip";
    const auto properties = getBlobProperties(client_, url, context_, quickRetries());
    ASSERT_FALSE(properties.ok());
    const std::string& text = properties.failure().text();
    EXPECT_NE(text.find("HEAD " + url), std::string::npos) << text;
    EXPECT_NE(text.find("404"), std::string::npos) << text;
    EXPECT_NE(text.find("BlobNotFound"), std::string::npos) << text;
}

TEST(BlobProperties, RetriesTransientAnswersThenSucceeds) {
    HttpTestServer server;
    int answered = 0;
    // The first two requests get 503 and the third gets 200, so a total of three shows both that
    // the retries happen and that they end with the first success.
    server.serve("/mapfiles/x.zip", [&answered](const RecordedRequest&, HttpAnswer& answer) {
        if (++answered <= 2) {
            answer.send(503);
        } else {
            answer.send(200, "", {{"ETag", "\"0xABC\""}});
        }
    });
    StopContext context;
    http::Client client(blobClientOptions());
    const auto properties = getBlobProperties(client, server.url("/mapfiles/x.zip"), context, quickRetries());
    ASSERT_TRUE(properties.ok()) << properties.failure().text();
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(unquotedETag(*properties), "0xABC");
}

// Three pauses in the policy allow one first request and three retries, hence four answers of 500.
// A Retry-After of 61 seconds is over the policy's limit of 60, so the call gives up instead of
// waiting that long.
TEST(BlobProperties, GivesUpAfterThreeRetriesOrATooLongRetryAfter) {
    HttpTestServer server;
    int answered = 0;
    server.serve("/busy", [&answered](const RecordedRequest&, HttpAnswer& answer) {
        ++answered;
        answer.send(500);
    });
    server.serveFixed("/later", 429, "", {{"Retry-After", "61"}});
    StopContext context;
    http::Client client(blobClientOptions());
    const auto busy = getBlobProperties(client, server.url("/busy"), context, quickRetries());
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(answered, 4);
    EXPECT_NE(busy.failure().text().find("500"), std::string::npos);
    EXPECT_FALSE(getBlobProperties(client, server.url("/later"), context, quickRetries()).ok());
}

// No answer arrives at all, so there is no status to report; the failure still has to name the
// request.
TEST(BlobProperties, ARefusedPortFailsAfterTheRetries) {
    StopContext context;
    http::Client client(blobClientOptions());
    const std::string url = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/account/mapfiles/x.zip";
    const auto properties = getBlobProperties(client, url, context, quickRetries());
    ASSERT_FALSE(properties.ok());
    EXPECT_NE(properties.failure().text().find("HEAD " + url), std::string::npos) << properties.failure().text();
}

TEST(BlobProperties, TheServicesOwnWordsAreEscapedInTheFailure) {
    // The escape and bell characters sit in the reason phrase and in the error code. Both must
    // come out as visible \x1b and \x07, since the text may end up on a terminal or in the log.
    ScriptedPeer service(
        "HTTP/1.1 404 Not\x1b[2J Found\r\nx-ms-error-code: Blob\x07NotFound\r\nContent-Length: 0\r\n\r\n");
    StopContext context;
    http::Client client(blobClientOptions());
    const std::string url = service.url("/account/mapfiles/x.zip");
    const auto properties = getBlobProperties(client, url, context, quickRetries());
    ASSERT_FALSE(properties.ok());
    EXPECT_EQ(properties.failure().text(),
              "Get Blob Properties HEAD " + url + ": RESPONSE 404 Not\\x1b[2J Found, ERROR CODE: Blob\\x07NotFound");
}

// The header name is matched whatever its case, and differing values are all kept, so that blobMd5
// can see the disagreement instead of trusting whichever came first.
TEST(BlobProperties, KeepsEveryContentMd5HeaderInTheOrderSent) {
    // A cache on the way may add its own checksum to the blob service's.
    ScriptedPeer service(
        "HTTP/1.1 200 OK\r\nETag: \"0x1\"\r\nContent-MD5: kAFQmDzST7DWlj99KOF/cg==\r\n"
        "content-md5: AAAAAAAAAAAAAAAAAAAAAA==\r\nContent-Length: 0\r\n\r\n");
    StopContext context;
    http::Client client(blobClientOptions());
    const auto properties = getBlobProperties(client, service.url("/account/mapfiles/x.zip"), context, quickRetries());
    ASSERT_TRUE(properties.ok()) << properties.failure().text();
    EXPECT_EQ(properties->contentMd5,
              (std::vector<std::string>{"kAFQmDzST7DWlj99KOF/cg==", "AAAAAAAAAAAAAAAAAAAAAA=="}));
}

TEST(BlobProperties, TheStopSignalEndsTheRequestAndTheRetries) {
    StopContext context;
    http::Client client(blobClientOptions());
    const std::string url = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/account/mapfiles/x.zip";
    // Stops the context from another thread after 100 ms, while the call is expected to be in one
    // of its pauses between retries.
    std::thread stopper([&context] {
        std::this_thread::sleep_for(100ms);
        context.stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto properties = getBlobProperties(client, url, context);  // the real pauses: seconds
    // Joined before the first assertion: a failed ASSERT returns at once, and destroying a thread
    // that is still joinable ends the whole program.
    stopper.join();
    ASSERT_FALSE(properties.ok());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(properties.failure().text().find("context canceled"), std::string::npos) << properties.failure().text();
}
