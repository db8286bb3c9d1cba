// Download against a CDN whose answers break off: what it asks for next, what it appends,
// when it starts over, when it gives up, and what a later call finds and continues.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "common/base64.h"
#include "platform/digest.h"
#include "platform/fs/folder_held.h"
#include "support/counting_bar.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/planted_links.h"
#include "support/temp_folder.h"
#include "transfer/download.h"
#include "transfer/partial_record.h"

namespace {

std::string patternedBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 131 + i / 977) % 251);
    return body;
}

platform::Md5Digest md5Of(const std::string& bytes) {
    Expected<platform::Md5> md5 = platform::Md5::start();
    md5->update(std::span<const char>(bytes.data(), bytes.size()));
    return md5->finish();
}

// What the CDN stand-in serves, and how it misbehaves.
struct CdnSetup {
    std::string body;
    std::string entityTag = "\"0x8DC1\"";
    std::size_t cutAfter = SIZE_MAX;  // every answer breaks off after this many bytes of body
    bool ignoresRange = false;        // answers every request with the whole body
    std::size_t rangeShift = 0;       // a 206 starts this far after where it was asked to
    int answersBeforeHeadless = -1;   // then every connection closes before a head
};

// A CDN that serves byte ranges of one body under an entity tag. The test changes its
// setup between requests, the server's threads read it: both under the lock.
class RangedCdn {
public:
    void change(const std::function<void(CdnSetup&)>& edit) {
        std::lock_guard lock(mutex_);
        edit(setup_);
    }
    CdnSetup setup() const {
        std::lock_guard lock(mutex_);
        return setup_;
    }
    // From now on, `edit` changes the setup before each answer, told how many came before.
    void beforeEachAnswer(std::function<void(int answered, CdnSetup&)> edit) {
        std::lock_guard lock(mutex_);
        beforeEach_ = std::move(edit);
        answered_ = 0;
    }

    void handle(const RecordedRequest& request, HttpAnswer& answer) {
        CdnSetup now;
        {
            std::lock_guard lock(mutex_);
            if (beforeEach_) beforeEach_(answered_++, setup_);
            if (setup_.answersBeforeHeadless == 0) return;
            if (setup_.answersBeforeHeadless > 0) --setup_.answersBeforeHeadless;
            now = setup_;
        }
        const std::string range = request.header("Range");
        const bool ranged = !range.empty() && !now.ignoresRange && request.header("If-Range") == now.entityTag;
        std::size_t first = 0;
        HttpHeaders headers = {{"Accept-Ranges", "bytes"}, {"ETag", now.entityTag}};
        if (ranged) {
            first = std::stoull(range.substr(6)) + now.rangeShift;
            headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                      std::to_string(now.body.size() - 1) + "/" +
                                                      std::to_string(now.body.size()));
        }
        const std::size_t length = now.body.size() - first;
        answer.sendHead(ranged ? 206 : 200, headers, length);
        answer.sendBody(std::string_view(now.body).substr(first, std::min(length, now.cutAfter)));
    }

private:
    mutable std::mutex mutex_;
    CdnSetup setup_;
    std::function<void(int, CdnSetup&)> beforeEach_;
    int answered_ = 0;
};

class DownloadResumeTest : public ::testing::Test {
protected:
    DownloadResumeTest() {
        server.serve("/archive.zip",
                     [this](const RecordedRequest& request, HttpAnswer& answer) { cdn.handle(request, answer); });
    }

    MaybeFailure download(const std::optional<platform::Md5Digest>& expectedMd5 = std::nullopt,
                          const std::string& from = {}) {
        http::Client client(http::ClientOptions{});
        // The archive handed over is let go at once, so that the test can read it by name.
        Expected<platform::File> archive =
            Download(from.empty() ? url : from, temp, archiveName, bar, client, ctx, expectedMd5, recordPause());
        if (!archive) return archive.failure();
        return std::nullopt;
    }

    // Pauses nothing, but keeps what was asked for, and ends the stop context in the
    // pause numbered `stopInPause`.
    ResumePause recordPause() {
        return [this](std::chrono::milliseconds duration) {
            pauses.push_back(duration);
            if (static_cast<int>(pauses.size()) == stopInPause) ctx.stop();
            return !ctx.stopped();
        };
    }

    std::vector<std::string> rangesAsked() const {
        std::vector<std::string> ranges;
        for (const RecordedRequest& request : server.requestsTo("/archive.zip"))
            ranges.push_back(request.header("Range"));
        return ranges;
    }

    // Bytes of body the CDN sent, for a CDN that honours every range asked for.
    std::size_t bytesSent() const {
        const CdnSetup setup = cdn.setup();
        std::size_t sent = 0;
        for (const std::string& range : rangesAsked()) {
            const std::size_t first = range.empty() ? 0 : std::stoull(range.substr(6));
            sent += std::min(setup.body.size() - first, setup.cutAfter);
        }
        return sent;
    }

    // A first call that breaks off after `kept` bytes of `body`, with no link left to
    // continue on: it leaves the partial file and its record.
    void leavePartial(const std::string& body, std::size_t kept) {
        cdn.change([&](CdnSetup& setup) {
            setup.body = body;
            setup.cutAfter = kept;
            setup.answersBeforeHeadless = 1;
        });
        ASSERT_TRUE(download());
        ASSERT_TRUE(pathExists(record));
        cdn.change([](CdnSetup& setup) {
            setup.cutAfter = SIZE_MAX;
            setup.answersBeforeHeadless = -1;
        });
        bar.reset();
    }

    TempFolder folder;
    const platform::HeldFolder temp = std::move(*platform::HeldFolder::openTrusted(folder.path()));
    const std::string archiveName = "MapData_B.zip";
    const std::string zip = folder / archiveName;
    const std::string zipTemp = zip + ".tmp";
    const std::string record = folder / partialRecordName(archiveName + ".tmp");
    RangedCdn cdn;
    HttpTestServer server;
    const std::string url = server.url("/archive.zip?eTag=0x8DC1");
    CountingBar bar;
    StopContext ctx;
    LogCapture log;
    std::vector<std::chrono::milliseconds> pauses;
    int stopInPause = -1;
};

TEST_F(DownloadResumeTest, ACdnThatCutsEveryAnswerIsContinuedUntilTheArchiveIsWhole) {
    const std::string body = patternedBody(2 * 1024 * 1024);
    cdn.change([&](CdnSetup& setup) {
        setup.body = body;
        setup.cutAfter = 300 * 1024;
    });
    const MaybeFailure failure = download(md5Of(body));
    ASSERT_FALSE(failure) << failure->text();
    EXPECT_TRUE(readTextFile(zip) == body);
    EXPECT_FALSE(pathExists(zipTemp));
    EXPECT_FALSE(pathExists(record));

    const std::vector<std::string> ranges = rangesAsked();
    ASSERT_EQ(ranges.size(), 7u);
    EXPECT_EQ(ranges[0], "");
    for (std::size_t i = 1; i < ranges.size(); ++i)
        EXPECT_EQ(ranges[i], "bytes=" + std::to_string(i * 300 * 1024) + "-");
    for (const RecordedRequest& request : server.requestsTo("/archive.zip")) {
        if (request.hasHeader("Range")) {
            EXPECT_EQ(request.header("If-Range"), "\"0x8DC1\"");
        }
    }
    EXPECT_EQ(bytesSent(), body.size());
    EXPECT_EQ(bar.count(), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(bar.total(), static_cast<std::int64_t>(body.size()));
    EXPECT_TRUE(bar.complete());
    // Every attempt brought bytes: each pause is the first one's, 1 s with its jitter.
    ASSERT_EQ(pauses.size(), 6u);
    for (const auto pause : pauses) {
        EXPECT_TRUE(pause >= std::chrono::milliseconds(750) && pause <= std::chrono::milliseconds(1250))
            << pause.count();
    }
    const std::vector<std::string> messages = log.messages();
    ASSERT_EQ(messages.size(), 8u);
    EXPECT_EQ(messages[1], "Download Started\r\n");
    EXPECT_EQ(messages[2], "Download resumed at 307200 of 2097152 bytes\r\n");
    EXPECT_EQ(messages[7], "Download resumed at 1843200 of 2097152 bytes\r\n");
}

TEST_F(DownloadResumeTest, AnswersThatDoNotContinueTheBodyNeverJoinIt) {
    struct Case {
        std::string name;
        std::function<void(CdnSetup&)> fault;  // from the second answer on
        std::string failure;                   // "" when the download completes
        bool recordKept = false;               // after a failure
    };
    const std::vector<Case> cases = {
        // Every 200 starts over and brings nothing new: five of them end the download.
        {"ignores Range", [](CdnSetup& setup) { setup.ignoresRange = true; }, "Get \"", true},
        {"wrong Content-Range", [](CdnSetup& setup) { setup.rangeShift = 100; }, "non-200 status: 206 Partial Content"},
        // The continuation finds another version: it starts over, and that answer is whole.
        {"new version",
         [](CdnSetup& setup) {
             setup.entityTag = "\"0x8DC2\"";
             setup.cutAfter = SIZE_MAX;
         },
         ""},
    };
    const std::string body = patternedBody(100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(zipTemp);
        bar.reset();
        cdn.change([&](CdnSetup& setup) { setup = CdnSetup{body, "\"0x8DC1\"", 30000}; });
        cdn.beforeEachAnswer([&c](int answer, CdnSetup& setup) {
            if (answer > 0) c.fault(setup);
        });
        const MaybeFailure failure = download(md5Of(body));
        if (c.failure.empty()) {
            ASSERT_FALSE(failure) << failure->text();
            EXPECT_TRUE(readTextFile(zip) == body);
            EXPECT_EQ(bar.count(), 100000);
            EXPECT_EQ(rangesAsked().back(), "bytes=30000-");
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->text().substr(0, c.failure.size()), c.failure) << failure->text();
        EXPECT_FALSE(pathExists(zip));
        EXPECT_TRUE(readTextFile(zipTemp) == body.substr(0, 30000));
        EXPECT_EQ(pathExists(record), c.recordKept);
        EXPECT_EQ(bar.count(), 30000);
    }
}

TEST_F(DownloadResumeTest, FiveAttemptsInARowWithoutAByteTakeLongerPausesAndEndIt) {
    const std::string body = patternedBody(100000);
    cdn.change([&](CdnSetup& setup) { setup.body = body; });
    // The first answer brings 1000 bytes; every later one breaks off before its first byte.
    cdn.beforeEachAnswer([](int answer, CdnSetup& setup) { setup.cutAfter = answer == 0 ? 1000 : 0; });
    const MaybeFailure failure = download();
    ASSERT_TRUE(failure);
    EXPECT_EQ(server.requestsTo("/archive.zip").size(), 6u);
    ASSERT_EQ(pauses.size(), 5u);
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        const auto base = std::chrono::milliseconds(1000 << i);
        EXPECT_TRUE(pauses[i] >= base * 3 / 4 && pauses[i] <= base * 5 / 4) << i << ": " << pauses[i].count();
    }
    EXPECT_EQ(readTextFile(zipTemp), body.substr(0, 1000));
    EXPECT_TRUE(pathExists(record));
}

TEST_F(DownloadResumeTest, TheStopSignalDuringAPauseEndsTheDownloadAtOnce) {
    const std::string body = patternedBody(100000);
    cdn.change([&](CdnSetup& setup) {
        setup.body = body;
        setup.cutAfter = 10000;
    });
    stopInPause = 3;
    const MaybeFailure failure = download();
    ASSERT_TRUE(failure);
    EXPECT_EQ(pauses.size(), 3u);
    EXPECT_EQ(server.requestsTo("/archive.zip").size(), 3u);
    EXPECT_EQ(readTextFile(zipTemp), body.substr(0, 30000));
    EXPECT_TRUE(pathExists(record));
}

TEST_F(DownloadResumeTest, AFailureBeforeTheHeadOfAContinuationEndsTheDownload) {
    const std::string body = patternedBody(100000);
    leavePartial(body, 10000);
    EXPECT_EQ(server.requestsTo("/archive.zip").size(), 2u);
    EXPECT_EQ(pauses.size(), 1u);
    EXPECT_EQ(readTextFile(zipTemp), body.substr(0, 10000));
}

TEST_F(DownloadResumeTest, ALaterCallContinuesThePartialFileOfTheSameUrl) {
    const std::string body = patternedBody(1024 * 1024);
    leavePartial(body, 512 * 1024);
    const std::size_t before = server.requestsTo("/archive.zip").size();
    const MaybeFailure failure = download(md5Of(body));
    ASSERT_FALSE(failure) << failure->text();
    EXPECT_TRUE(readTextFile(zip) == body);
    const std::vector<std::string> ranges = rangesAsked();
    ASSERT_EQ(ranges.size(), before + 1);
    EXPECT_EQ(ranges.back(), "bytes=524288-");
    EXPECT_EQ(bar.totalsSet().front(), 1024 * 1024);
    EXPECT_EQ(bar.count(), 1024 * 1024);
    EXPECT_TRUE(bar.complete());
    EXPECT_EQ(log.messages().back(), "Download resumed at 524288 of 1048576 bytes\r\n");
    EXPECT_FALSE(pathExists(record));
}

TEST_F(DownloadResumeTest, ALaterCallStartsOverWhenThePartialCannotBeTrusted) {
    struct Case {
        std::string name;
        std::function<void()> spoil;  // between the calls
        bool needsLinks = false;
    };
    const std::string other = zipTemp + ".other";
    const std::vector<Case> cases = {
        {"another URL", [] {}},
        {"no record", [this] { std::filesystem::remove(record); }},
        {"unreadable record", [this] { writeTextFile(record, "url=" + url + "\nvalidator=\ntotal=x\n"); }},
        {"record is a link",
         [this] {
             std::filesystem::rename(record, record + ".real");
             plantFileLink(record + ".real", record);
         },
         true},
        {"partial has another name", [&] { plantHardLink(zipTemp, other); }},
        {"partial longer than the body", [this] { writeTextFile(zipTemp, patternedBody(200000)); }},
    };
    const std::string body = patternedBody(100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsLinks && !systemMakesLinks()) continue;
        if (c.name == "partial has another name" && !systemMakesHardLinks()) continue;
        for (const std::string& path : {zip, zipTemp, record, record + ".real", other}) std::filesystem::remove(path);
        leavePartial(body, 40000);
        c.spoil();
        const std::size_t before = server.requestsTo("/archive.zip").size();
        const std::string nextUrl = c.name == "another URL" ? server.url("/archive.zip?eTag=0x8DC2") : url;
        const MaybeFailure failure = download(md5Of(body), nextUrl);
        ASSERT_FALSE(failure) << failure->text();
        EXPECT_TRUE(readTextFile(zip) == body);
        EXPECT_EQ(rangesAsked().at(before), "");
        // The file's other name keeps what it held: the new partial file was made afresh.
        if (pathExists(other)) {
            EXPECT_EQ(readTextFile(other), body.substr(0, 40000));
        }
    }
}

TEST_F(DownloadResumeTest, AContinuedArchiveWithAnotherChecksumIsRemovedWithItsRecord) {
    const std::string body = patternedBody(100000);
    writeTextFile(zip, "earlier archive");
    leavePartial(body, 40000);
    // The partial file is damaged on disk between the runs.
    std::string damaged = readTextFile(zipTemp);
    damaged[100] = static_cast<char>(damaged[100] ^ 1);
    writeTextFile(zipTemp, damaged);

    const MaybeFailure failure = download(md5Of(body));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text().substr(0, 26), "archive checksum mismatch:") << failure->text();
    EXPECT_EQ(rangesAsked().back(), "bytes=40000-");
    EXPECT_EQ(readTextFile(zip), "earlier archive");
    EXPECT_FALSE(pathExists(zipTemp));
    EXPECT_FALSE(pathExists(record));
}

}  // namespace
