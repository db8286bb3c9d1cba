// Download against real loopback servers: what it stores, logs, counts and returns.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "common/base64.h"
#include "platform/fs/folder_held.h"
#include "support/counting_bar.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"
#include "support/wine.h"
#include "transfer/download.h"

namespace {

// The pattern repeats only after 253 bytes, since 31 and 253 share no factor, and each value from
// 0 to 252 comes up once in that stretch (bytes 0, 1 and 9 are 0, 31 and 26). A block that is
// lost, doubled or moved therefore shows in a comparison, unless it moved by a multiple of 253.
std::string patternedBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 31 % 253);
    return body;
}

// The members are built in the order they are declared, and some need earlier ones: `temp` opens
// the path of `folder`, `zip` joins `folder` and `archiveName`, and `zipTemp` extends `zip`. Keep
// that order when adding to them. They are destroyed in reverse, so the held folder is let go
// before `folder` ends.
class DownloadTest : public ::testing::Test {
protected:
    // Each call gets a client of its own, so options given to one call do not reach the next. The
    // bar, the stop context and the log belong to the fixture and carry over between calls within
    // a test.
    MaybeFailure download(const std::string& path, http::ClientOptions options = {},
                          const std::optional<platform::Md5Digest>& expectedMd5 = std::nullopt) {
        http::Client client(std::move(options));
        return downloadFrom(server.url(path), client, expectedMd5);
    }

    // Keeps what the archive that a download hands over holds, read through it, and its
    // path; then lets it go (on Windows nobody else may read it while it is held).
    MaybeFailure downloadFrom(const std::string& url, http::Client& client,
                              const std::optional<platform::Md5Digest>& expectedMd5 = std::nullopt) {
        // Cleared first, so that after a failed call a test cannot take the text of an earlier
        // success for this one's.
        handedOver.clear();
        Expected<platform::File> archive = Download(url, temp, archiveName, bar, client, ctx, expectedMd5);
        if (!archive) return archive.failure();
        handedOverPath = archive->path();
        // One read of at most 1 MiB (1048576 bytes). The largest body compared through
        // `handedOver` has 700000 bytes; a body over the limit would be compared by its beginning
        // only.
        std::string text(1 << 20, '\0');
        Expected<std::size_t> got = archive->readAt(text, 0);
        // A failed read puts its own text here, so the comparison in the test fails and the reason
        // is not lost.
        handedOver = got ? text.substr(0, *got) : got.failure().text();
        return std::nullopt;
    }

    std::vector<std::string> logged() const { return log.messages(); }

    TempFolder folder;
    const platform::HeldFolder temp = std::move(*platform::HeldFolder::openTrusted(folder.path()));
    const std::string archiveName = "MapData_B.zip";
    const std::string zip = folder / archiveName;
    const std::string zipTemp = zip + ".tmp";
    std::string handedOver;
    std::string handedOverPath;
    HttpTestServer server;
    CountingBar bar;
    StopContext ctx;
    LogCapture log;
};

TEST_F(DownloadTest, StoresTheBodyCountsItAndLogs) {
    const std::string body = patternedBody(700000);
    server.serveFixed("/archive.zip", 200, body);

    const MaybeFailure failure = download("/archive.zip");
    ASSERT_FALSE(failure) << failure->text();
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 700000-byte strings on a
    // mismatch.
    EXPECT_TRUE(readTextFile(zip) == body);
    EXPECT_TRUE(handedOver == body);
    EXPECT_EQ(handedOverPath, zip);
    EXPECT_FALSE(pathExists(zipTemp));
    // The first total set is the length the server announced, which the bar knows before the body
    // has arrived.
    EXPECT_EQ(bar.totalsSet().front(), 700000);
    EXPECT_EQ(bar.count(), 700000);
    EXPECT_TRUE(bar.complete());
    EXPECT_EQ(logged(),
              std::vector<std::string>({"Url: " + server.url("/archive.zip") + "\n", "Download Started\r\n"}));
}

// Without an announced length the bar first gets a total of -1, and at the end of the body the
// number of bytes that came: 2 + 100000 + 3 = 100005 for the chunked case. An empty body has the
// known length 0 and must still complete the bar.
TEST_F(DownloadTest, BodyOfUnknownOrNoLengthCompletesTheBarAtItsEnd) {
    struct Case {
        std::string name;
        std::vector<std::string> chunks;  // empty: a fixed empty body
    };
    const std::vector<Case> cases = {
        {"chunked", {"PK", patternedBody(100000), "end"}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bar is shared by the cases; without the reset, `totalsSet().front()` would still be
        // the first case's total.
        bar.reset();
        std::string expected;
        if (c.chunks.empty()) {
            server.serveFixed("/" + c.name, 200, "");
        } else {
            server.serveChunked("/" + c.name, c.chunks);
            for (const std::string& chunk : c.chunks) expected += chunk;
        }
        const MaybeFailure failure = download("/" + c.name);
        ASSERT_FALSE(failure) << failure->text();
        EXPECT_TRUE(readTextFile(zip) == expected);
        EXPECT_EQ(bar.totalsSet().front(), c.chunks.empty() ? 0 : -1);
        EXPECT_EQ(bar.count(), static_cast<std::int64_t>(expected.size()));
        EXPECT_EQ(bar.total(), static_cast<std::int64_t>(expected.size()));
        EXPECT_TRUE(bar.complete());
    }
}

// Other 2xx answers fail too: these requests continue nothing, so a 206 could only be a piece of
// the archive. The status is judged before the bar, the partial file or the start message is
// touched.
TEST_F(DownloadTest, AnyStatusButTwoHundredFailsAndTouchesNoFile) {
    const std::vector<std::pair<int, std::string>> cases = {
        {206, "non-200 status: 206 Partial Content"},
        {204, "non-200 status: 204 No Content"},
        {304, "non-200 status: 304 Not Modified"},
        {404, "non-200 status: 404 Not Found"},
    };
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(status);
        server.serveFixed("/s", status, "partial");
        const MaybeFailure failure = download("/s");
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->text(), text);
        EXPECT_FALSE(pathExists(zip));
        EXPECT_FALSE(pathExists(zipTemp));
    }
    EXPECT_TRUE(bar.totalsSet().empty());
    // The log is not empty here, as each call has written its Url line; only the start message
    // must be missing.
    for (const std::string& message : logged()) EXPECT_NE(message, "Download Started\r\n");
}

TEST_F(DownloadTest, PeerTextsAreEscapedInTheLogAndTheFailure) {
    // A reason phrase that would retitle the console window.
    ScriptedPeer cdn("HTTP/1.1 404 Gone\x1b]0;pwned\x07\r\nContent-Length: 0\r\n\r\n");
    http::Client client(http::ClientOptions{});
    const MaybeFailure refused = downloadFrom(cdn.url("/a.zip"), client);
    ASSERT_TRUE(refused);
    // The escape and bell bytes come out as the visible characters \x1b and \x07, so a terminal
    // that prints the failure does not act on them.
    EXPECT_EQ(refused->text(), "non-200 status: 404 Gone\\x1b]0;pwned\\x07");

    // An entity tag that would clear the screen and end the log entry, in the URL.
    const std::string url = cdn.url("/a.zip?eTag=0x8D\x1b[2J\r\n2026/01/01 forged");
    // The failure's wording is left open; what counts is that no raw escape, carriage return or
    // line feed is in it.
    const MaybeFailure unusable = downloadFrom(url, client);
    ASSERT_TRUE(unusable);
    EXPECT_EQ(unusable->text().find_first_of("\x1b\r\n"), std::string::npos) << unusable->text();
    // Within the URL each control byte is spelled out, \r\n included, so the forged date stays
    // inside the one entry. The only real line feed is the one that ends the entry.
    EXPECT_EQ(logged().back(), "Url: " + cdn.url("/a.zip?eTag=0x8D\\x1b[2J\\r\\n2026/01/01 forged") + "\n");
    EXPECT_FALSE(pathExists(zipTemp));
}

TEST_F(DownloadTest, ATricklingCdnFailsTheMinimumRateAndKeepsWhatCame) {
    // One byte every 200 ms is about 5 bytes a second, far below the 256 asked for. The connection
    // is never idle for long, so it is the rate that has to end the transfer, well before the 200
    // s the whole body would take.
    server.serveTrickle("/archive.zip", HttpTestServer::Trickle::body, "z", std::chrono::milliseconds(200), 1000);
    http::ClientOptions options;
    options.minimumRate = {256, std::chrono::seconds(1)};
    const MaybeFailure failure = download("/archive.zip", options);
    server.release();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), "Get \"" + server.url("/archive.zip") +
                                   "\": the transfer was too slow: fewer than 256 bytes received in 1 s");
    EXPECT_FALSE(pathExists(zip));
    // How many bytes arrive before the rate check ends the transfer depends on timing, so the test
    // asks only for some, all of them the body's.
    const std::string kept = readTextFile(zipTemp);
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(kept, std::string(kept.size(), 'z'));
}

// The two chains differ by one hop on either side of the limit, and they use different redirect
// statuses, 302 and 307. The failure names the address the tenth redirect pointed to, which is the
// one not fetched.
TEST_F(DownloadTest, RedirectsAreFollowedUpToNine) {
    server.serveFixed("/final.zip", 200, "archive");
    const std::string nine = server.serveRedirectChain("/nine/", 9, "/final.zip", 302);
    const std::string ten = server.serveRedirectChain("/ten/", 10, "/final.zip", 307);

    const MaybeFailure followed = download(nine);
    ASSERT_FALSE(followed) << followed->text();
    EXPECT_EQ(readTextFile(zip), "archive");

    // Removes the first call's archive, so that its absence further down speaks for the second
    // call alone.
    std::filesystem::remove(zip);
    const MaybeFailure stopped = download(ten);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->text(), "Get \"" + server.url("/final.zip") + "\": stopped after 10 redirects");
    EXPECT_FALSE(pathExists(zip));
    EXPECT_FALSE(pathExists(zipTemp));
}

TEST_F(DownloadTest, EarlierArchiveIsReplacedOnlyByACompleteTransfer) {
    writeTextFile(zip, "earlier archive");
    // Longer than the 1000 bytes that arrive next: were the file not truncated, 49000 old bytes
    // would stay behind the new ones. It has no record beside it, so there is nothing to continue
    // from.
    writeTextFile(zipTemp, patternedBody(50000));  // left by an earlier failed call

    server.serveCutOff("/cut.zip", std::string(1000, 'c'), 9000);
    const MaybeFailure cut = download("/cut.zip");
    ASSERT_TRUE(cut);
    EXPECT_NE(cut->text().find(server.url("/cut.zip")), std::string::npos) << cut->text();
    EXPECT_EQ(readTextFile(zip), "earlier archive");
    EXPECT_EQ(readTextFile(zipTemp), std::string(1000, 'c'));  // truncated, then what arrived
    EXPECT_FALSE(bar.complete());

    server.serveFixed("/whole.zip", 200, "new archive");
    const MaybeFailure whole = download("/whole.zip");
    ASSERT_FALSE(whole) << whole->text();
    EXPECT_EQ(readTextFile(zip), "new archive");
    EXPECT_FALSE(pathExists(zipTemp));
}

// Only the start of each text is compared, because the system's own reason follows it and differs
// between platforms. The top-level name .invalid is reserved and never resolves.
TEST_F(DownloadTest, NoResponseGivesTheClientErrorAndTouchesNoFile) {
    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/archive.zip";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {refusedUrl, "Get \"" + refusedUrl + "\": dial tcp 127.0.0.1:"},
        {"http://cdn.invalid/archive.zip", "Get \"http://cdn.invalid/archive.zip\": dial tcp: lookup cdn.invalid"},
    };
    for (const auto& [url, start] : cases) {
        SCOPED_TRACE(url);
        http::Client client(http::ClientOptions{});
        const MaybeFailure failure = downloadFrom(url, client);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->text().substr(0, start.size()), start) << failure->text();
        EXPECT_FALSE(pathExists(zip));
        EXPECT_FALSE(pathExists(zipTemp));
    }
    EXPECT_EQ(logged().size(), cases.size());  // the Url lines only
}

TEST_F(DownloadTest, StopContextEndsASlowBody) {
    if (runningUnderWine()) {
        GTEST_SKIP() << "Wine's WinHTTP does not hand over the first chunk of a body whose rest is held back, nor "
                        "abort a request whose handle is closed";
    }
    server.serveStalledBody("/slow.zip", "PK first bytes");
    // The download blocks this thread, so the stop has to come from another one.
    std::thread stopper([this] {
        // Stops once the first bytes are on disk: on a loaded machine (or under a
        // sanitizer) no fixed pause is sure to be long enough.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The deadline only bounds the wait: the stop is given in either case, so the download
        // ends and the join returns.
        while (readTextFile(zipTemp) != "PK first bytes" && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ctx.stop();
    });
    const MaybeFailure failure = download("/slow.zip");
    // Joined before the first ASSERT, which returns from the test when it fails: destroying a
    // thread that is still joinable ends the whole program.
    stopper.join();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), "Get \"" + server.url("/slow.zip") + "\": context canceled");
    EXPECT_EQ(readTextFile(zipTemp), "PK first bytes");
    EXPECT_FALSE(pathExists(zip));
}

TEST_F(DownloadTest, FileSystemFailuresAreReturnedAndLeaveThePartialFile) {
    server.serveFixed("/archive.zip", 200, "archive");

    // The partial file cannot be created: a folder has its name.
    std::filesystem::create_directories(zipTemp);
    const MaybeFailure create = download("/archive.zip");
    ASSERT_TRUE(create);
    EXPECT_NE(create->text().find(zipTemp), std::string::npos) << create->text();
    std::filesystem::remove(zipTemp);

    // The rename cannot replace a folder: the complete partial file stays.
    std::filesystem::create_directories(zip + "/inside");
    // By now the body has arrived in full and only the last step fails, so the partial file holds
    // all of "archive" and the folder in the way is left as it was.
    const MaybeFailure rename = download("/archive.zip");
    ASSERT_TRUE(rename);
    EXPECT_NE(rename->text().find(zip), std::string::npos) << rename->text();
    EXPECT_EQ(readTextFile(zipTemp), "archive");
    EXPECT_TRUE(std::filesystem::is_directory(zip));
}

// The blob's Content-MD5 for the published MD5 test vector "abc".
platform::Md5Digest md5OfAbc() {
    // The 24 base64 characters, two of them padding, decode to 16 bytes, exactly the size of an
    // MD5 digest, so the copy fills the array and stays within it.
    platform::Md5Digest digest{};
    const std::vector<std::uint8_t> bytes = *base64Decode("kAFQmDzST7DWlj99KOF/cg==");
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

TEST_F(DownloadTest, ABodyThatDiffersFromTheBlobsChecksumNeverGetsTheFinalName) {
    writeTextFile(zip, "earlier archive");
    // One byte changed, the length kept: only the checksum tells.
    server.serveFixed("/damaged.zip", 200, "abd");
    const MaybeFailure damaged = download("/damaged.zip", {}, md5OfAbc());
    ASSERT_TRUE(damaged);
    // Both digests are given in base64, the form the Content-MD5 header uses, so they can be
    // compared directly.
    EXPECT_EQ(damaged->text(),
              "archive checksum mismatch: the blob's Content-MD5 is kAFQmDzST7DWlj99KOF/cg==, the archive's MD5 is "
              "SRHlFuWqIdMnUS4Mixl2Fg==");
    EXPECT_EQ(readTextFile(zip), "earlier archive");
    // A mismatching body that came in one go stays under the partial name, and its 3 bytes stay
    // counted. The next call, made without any cleaning up, has to replace it.
    EXPECT_EQ(readTextFile(zipTemp), "abd");
    EXPECT_EQ(bar.count(), 3);

    server.serveFixed("/whole.zip", 200, "abc");
    const MaybeFailure whole = download("/whole.zip", {}, md5OfAbc());
    ASSERT_FALSE(whole) << whole->text();
    EXPECT_EQ(readTextFile(zip), "abc");
    EXPECT_FALSE(pathExists(zipTemp));
}

// Another file put at the partial file's name while the body streams (by whoever may write
// in the folder) is never given the archive's name. On Windows the partial file, held
// without delete sharing, cannot be replaced at all.
TEST_F(DownloadTest, AFileSwappedInForThePartialNeverGetsTheFinalName) {
    std::error_code swapRefused;
    std::promise<void> swapped;
    // The server's handler captures a copy of this, which a plain std::future would not allow.
    std::shared_future<void> swappedDone = swapped.get_future().share();
    server.serve("/archive.zip", [swappedDone](const RecordedRequest&, HttpAnswer& answer) {
        // Announces all 6 bytes but sends 3, then waits. The download cannot finish before the
        // swap has been tried, so the swap falls in the middle of the transfer.
        answer.sendHead(200, {}, 6);
        answer.sendBody("gen");
        swappedDone.wait();
        answer.sendBody("uin");
    });
    std::thread swapper([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits for the partial file by its name alone: on Windows nobody else may read it.
        while (!pathExists(zipTemp) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        writeTextFile(folder / "planted", "planted");
        // With an error code the rename does not throw; an exception leaving this thread would end
        // the program. The code is read by the test only after the join.
        std::filesystem::rename(folder / "planted", zipTemp, swapRefused);
        // Given whether or not the rename worked, because the handler waits for it without a time
        // limit and would otherwise hold the download for good.
        swapped.set_value();
    });
    const MaybeFailure failure = download("/archive.zip");
    swapper.join();
    // Where the system refuses the swap, the download must succeed as if nothing had happened,
    // with both halves in the archive.
    if (swapRefused) {
        ASSERT_FALSE(failure) << failure->text();
        EXPECT_EQ(handedOver, "genuin");
        return;
    }
    ASSERT_TRUE(failure);
    // The name alone does not decide: the file found under it must be the very one that was
    // written. The planted file is neither renamed nor removed.
    EXPECT_EQ(failure->text(), "rename " + zipTemp + ": no longer the file that was written");
    EXPECT_FALSE(pathExists(zip));
    EXPECT_EQ(readTextFile(zipTemp), "planted");
}

}  // namespace
