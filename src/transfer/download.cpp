#include "transfer/download.h"

#include <algorithm>
#include <memory>

#include "common/printable_text.h"
#include "log/logger.h"
#include "transfer/partial_download.h"
#include "transfer/resume_attempts.h"

namespace {

// Closes the response body on every way out; its result does not matter.
struct BodyCloser {
    std::unique_ptr<ByteReader>& body;
    ~BodyCloser() {
        if (body) body->close();
    }
};

// How one request for the body ended.
struct Attempt {
    MaybeFailure failure;  // none: the whole body is in the partial file
    // Set when the body broke off and its rest may be asked for from here.
    std::optional<Continuation> rest;
};

Failure refusedStatus(const http::Response& response) {
    return Failure("non-200 status: " + escapeControlCharacters(response.statusText));
}

// Asks for the body, or for its rest when `from` is set, and appends what comes to the
// partial file. A 200 always starts the partial file afresh; a 206 is taken only as the
// exact rest that was asked for.
Attempt fetch(const std::string& url, const std::optional<Continuation>& from, PartialDownload& partial,
              http::Client& client, const StopContext& ctx) {
    http::Request request{"GET", url, {}, {}, {}};
    if (from) request.headers = rangeHeaders(from->body, from->offset);
    std::variant<http::Response, http::ExchangeFailure> outcome = client.send(request, ctx);
    if (auto* failure = std::get_if<http::ExchangeFailure>(&outcome)) {
        return Attempt{Failure(escapeControlCharacters(failure->text())), std::nullopt};
    }
    http::Response& response = std::get<http::Response>(outcome);
    std::unique_ptr<ByteReader> body = std::move(response.body);
    const BodyCloser closer{body};

    std::optional<ResumableBody> resumable;
    if (response.status == 200) {
        resumable = resumableBodyOf(response);
        if (MaybeFailure failure = partial.startOver(response.contentLength, resumable)) return Attempt{failure, {}};
        logEntry("Download Started\r\n");
    } else if (from && continuesBody(response, from->body, from->offset)) {
        if (MaybeFailure failure = partial.continueAt(*from)) return Attempt{failure, {}};
        resumable = from->body;
        logEntry("Download resumed at " + std::to_string(from->offset) + " of " + std::to_string(from->body.total) +
                 " bytes\r\n");
    } else {
        // A range that does not fit the partial file would fit it no better next run.
        if (from && (response.status == 206 || response.status == 416)) partial.forgetRecord();
        return Attempt{refusedStatus(response), std::nullopt};
    }

    const std::int64_t before = partial.size();
    CopyOutcome copied = partial.append(body);
    if (!copied.failure) return Attempt{};
    // Only a body that broke off is continued: a full disk or the stop signal is not a
    // link that may come back, and a 200 that brought nothing at all is not a start.
    const bool brokeOff = copied.readFailed && !ctx.stopped() && resumable;
    if (!brokeOff || (response.status == 200 && partial.size() == before)) return Attempt{copied.failure, {}};
    return Attempt{copied.failure, Continuation{*resumable, partial.size()}};
}

}  // namespace

Expected<platform::File> Download(const std::string& url, const platform::HeldFolder& temp, const std::string& archive,
                                  ProgressBar& bar, http::Client& client, const StopContext& ctx,
                                  const std::optional<platform::Md5Digest>& expectedMd5, ResumePause pause) {
    logEntry("Url: " + escapeControlCharacters(url) + "\n");  // its entity tag is the blob service's word

    PartialDownload partial(temp, archive, url, bar, expectedMd5);
    if (!pause) pause = [&ctx](std::chrono::milliseconds duration) { return ctx.sleepFor(duration); };
    ResumeAttempts attempts(std::move(pause));
    std::optional<Continuation> from = partial.carriedOver();
    // The most of the body the partial file has held: only bytes beyond it are new.
    std::int64_t longest = from ? from->offset : 0;
    for (;;) {
        Attempt attempt = fetch(url, from, partial, client, ctx);
        if (!attempt.failure) return partial.finish();
        const bool broughtNewBytes = partial.size() > longest;
        longest = std::max(longest, partial.size());
        if (!attempt.rest || !attempts.another(broughtNewBytes)) {
            (void)partial.close();
            return *attempt.failure;
        }
        from = attempt.rest;
    }
}
