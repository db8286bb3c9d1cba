#include "transfer/download.h"

#include <memory>
#include <vector>

#include "common/printable_text.h"
#include "log/logger.h"
#include "platform/files.h"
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

MaybeFailure Download(const std::string& url, const std::string& zip, ProgressBar& bar, http::Client& client,
                      const StopContext& ctx) {
    const std::string zipTemp = zip + ".tmp";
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
        platform::File::open(zipTemp, platform::OpenMode::createTruncateReadWrite, 0666);
    if (!file) return file.failure();
    logEntry("Download Started\r\n");
    body = bar.wrapReader(std::move(body));

    std::vector<char> buffer(copyBufferBytes);
    const MaybeFailure copyFailure = copyToFile(*body, *file, buffer);
    const MaybeFailure closeFailure = file->close();
    if (copyFailure) return copyFailure;
    if (closeFailure) return closeFailure;
    return platform::renameReplacing(zipTemp, zip);
}
