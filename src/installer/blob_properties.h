#pragma once
// Get Blob Properties on a public blob: an HTTP HEAD without credentials, retried on
// transient failures, cut short by the stop context.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/stop_context.h"
#include "http/client.h"

struct BlobRetryPolicy {
    // The pause before each retry, varied at random between 80 % and 130 %; one retry per
    // entry.
    std::vector<std::chrono::milliseconds> delays{std::chrono::milliseconds(800), std::chrono::milliseconds(2400),
                                                  std::chrono::milliseconds(5600)};
    // A longer Retry-After than this, or a longer pause, gives up.
    std::chrono::seconds longestPause{60};
};

struct BlobProperties {
    std::optional<std::string> eTag;  // the ETag header as sent, quotes included
    // Every Content-MD5 header as sent (none, one, or repeats that a cache or proxy on the
    // way may have added): base64 of the archive's MD5 when the uploader set one (blobs
    // uploaded in blocks often have none). Unchecked here; see blobMd5.
    std::vector<std::string> contentMd5;
};

// The blob client's own transport: proxy from the standard variables only, TLS 1.2 or
// later, 30 s to connect.
http::ClientOptions blobClientOptions();

Expected<BlobProperties> getBlobProperties(http::Client& client, const std::string& blobUrl, const StopContext& context,
                                           const BlobRetryPolicy& policy = {});

// The entity tag without its surrounding quotes; none when the header is missing or too
// short to carry them.
std::optional<std::string> unquotedETag(const BlobProperties& properties);
