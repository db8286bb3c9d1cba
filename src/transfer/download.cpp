#include "transfer/download.h"

#include <memory>
#include <vector>

#include "common/printable_text.h"
#include "log/logger.h"
#include "platform/files.h"
#include "transfer/archive_checksum.h"
#include "transfer/stream_copy.h"

namespace {

// The copy goes through one buffer of this size, whatever the size of the archive.
constexpr std::size_t copyBufferBytes = 256 * 1024;

// Closes the response body on every way out; its result does not matter.
struct BodyCloser {
    std::unique_ptr<ByteReader>& body;
    ~BodyCloser() {
        if (body) body->close();
    }
};

}  // namespace

Expected<platform::File> Download(const std::string& url, const platform::HeldFolder& temp, const std::string& archive,
                                  ProgressBar& bar, http::Client& client, const StopContext& ctx,
                                  const std::optional<platform::Md5Digest>& expectedMd5) {
    const std::string zipTemp = archive + ".tmp";
    logEntry("Url: " + escapeControlCharacters(url) + "\n");  // its entity tag is the blob service's word

    std::variant<http::Response, http::ExchangeFailure> outcome =
        client.send(http::Request{"GET", url, {}, {}, {}}, ctx);
    if (auto* failure = std::get_if<http::ExchangeFailure>(&outcome)) {
        return Failure(escapeControlCharacters(failure->text()));
    }
    http::Response& response = std::get<http::Response>(outcome);
    std::unique_ptr<ByteReader> body = std::move(response.body);
    const BodyCloser closer{body};

    if (response.status != 200) return Failure("non-200 status: " + escapeControlCharacters(response.statusText));

    bar.setTotal(response.contentLength, false);
    Expected<platform::File> file =
        temp.openFile(zipTemp, platform::OpenMode::createTruncateReadWrite, platform::FileSharing::readersOnly, 0666);
    if (!file) return file.failure();
    // Declared after `body`, so it is gone first; the reader never touches it on its way out.
    std::optional<BackgroundMd5> md5;
    if (expectedMd5) {
        Expected<platform::Md5> started = platform::Md5::start();
        if (!started) return started.failure();
        md5.emplace(std::move(*started));
    }
    logEntry("Download Started\r\n");
    body = bar.wrapReader(std::move(body));
    if (md5) body = std::make_unique<Md5Reader>(std::move(body), *md5);

    std::vector<char> buffer(copyBufferBytes);
    if (MaybeFailure copyFailure = copyToFile(*body, *file, buffer)) return *copyFailure;
    if (md5) {
        if (const platform::Md5Digest received = md5->finish(); received != *expectedMd5) {
            return checksumMismatch(*expectedMd5, received);
        }
    }
    // Renamed and handed over open: what was written and hashed is what is read.
    if (MaybeFailure renameFailure = temp.renameOpenFile(*file, zipTemp, archive)) return *renameFailure;
    return std::move(*file);
}
